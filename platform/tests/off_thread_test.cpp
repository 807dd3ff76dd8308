/*
 * Tests run_off_ui_thread with a headless loop. The step runs on another thread while the loop
 * keeps running tasks posted to it. The returned outcome tells whether the step finished, its
 * result, and whether a stop was requested. A stop requested from a posted task ends the wait. A
 * step that ignores the stop token is reported unfinished and keeps running after the call
 * returns.
 */
#include "platform/ui_loop/off_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/ui_loop/headless_loop.h"

namespace {

using std::chrono::milliseconds;

TEST(off_thread, the_loop_turns_while_the_step_runs_elsewhere_and_its_result_comes_back) {
    headless_loop loop;
    // The step can only end once the UI thread has run what was posted to it meanwhile.
    std::atomic<bool> ui_ran{false};
    std::thread::id step_thread;
    // The task is posted before the call, so the spinning step can end only if the loop turns
    // while the call waits; otherwise the test would hang.
    loop.post([&] { ui_ran = true; });
    const off_thread_outcome outcome = run_off_ui_thread(
        loop,
        [&](std::stop_token) {
            step_thread = std::this_thread::get_id();
            while (!ui_ran)
                std::this_thread::yield();
            return true;
        },
        std::stop_source(), milliseconds(0));
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.stop_requested);
    // The step ran on a thread other than the loop's own.
    EXPECT_NE(step_thread, loop.ui_thread_id());
}

TEST(off_thread, a_stop_from_the_ui_thread_ends_the_wait_and_a_step_that_ignores_it_is_left_running) {
    struct row {
        bool step_heeds_stop;
        bool finished;
    };
    // A step that heeds the token ends on the stop, giving finished and result true; one that
    // ignores it is reported with both false.
    for (const row r : {row{true, true}, row{false, false}}) {
        SCOPED_TRACE(r.step_heeds_stop);
        headless_loop loop;
        std::stop_source stop;
        // The stop is requested only when the loop runs this task, which happens while
        // run_off_ui_thread waits.
        loop.post([&] { stop.request_stop(); });
        // What the step shares outlives the wait: a step left running ends after it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        const off_thread_outcome outcome = run_off_ui_thread(
            loop,
            [heed = r.step_heeds_stop, release, ended](std::stop_token token) {
                while (!*release && !(heed && token.stop_requested()))
                    std::this_thread::yield();
                *ended = true;
                return true;
            },
            stop, milliseconds(50));
        EXPECT_TRUE(outcome.stop_requested);
        EXPECT_EQ(outcome.finished, r.finished);
        EXPECT_EQ(outcome.result, r.finished);
        *release = true;
        while (!*ended)
            std::this_thread::yield();
    }
}

}  // namespace
