/*
 * Tests headless_loop: posted functions, timers on the clock that advance moves, timers killed
 * during ticks, timer ids and the current-loop accessor. Loops built with true are the ones
 * advance accepts; a default loop throws from advance.
 */
#include "platform/ui_loop/headless_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

TEST(headless_loop, posted_functions_run_in_order_on_the_next_iteration) {
    headless_loop loop;
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] {
        order.push_back(2);
        loop.post([&] { order.push_back(4); });  // waits for the next iteration
    });
    loop.post([&] { order.push_back(3); });
    // run_once runs what was queued when it began. The last run_once returns false because the
    // queue is empty.
    EXPECT_TRUE(loop.run_once());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    loop.run_until_idle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(loop.run_once());
}

TEST(headless_loop, functions_posted_from_other_threads_run_on_the_loop_thread) {
    headless_loop loop;
    std::vector<std::thread::id> ran_on;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&] { ran_on.push_back(std::this_thread::get_id()); });
    });
    worker.join();
    loop.run_until_idle();
    ASSERT_EQ(ran_on.size(), 100u);
    for (auto id : ran_on)
        EXPECT_EQ(id, loop.ui_thread_id());
    EXPECT_TRUE(loop.on_ui_thread());
}

TEST(headless_loop, timers_tick_at_first_delay_then_interval_in_time_order) {
    headless_loop loop(true);
    auto start = loop.now();
    std::vector<std::pair<std::string, long>> ticks;
    auto at = [&] {
        return static_cast<long>(std::chrono::duration_cast<milliseconds>(loop.now() - start).count());
    };
    loop.add_timer(milliseconds(250), milliseconds(100), [&] { ticks.emplace_back("a", at()); });
    loop.add_timer(milliseconds(0), milliseconds(300), [&] { ticks.emplace_back("b", at()); });
    // a ticks at 250, 350, 450 and 550 (its next tick, at 650, is past the end). b ticks at 0, 300
    // and 600. The two are merged by time.
    loop.advance(milliseconds(600));
    const std::vector<std::pair<std::string, long>> expected{{"b", 0},   {"a", 250}, {"b", 300}, {"a", 350},
                                                             {"a", 450}, {"a", 550}, {"b", 600}};
    EXPECT_EQ(ticks, expected);
}

TEST(headless_loop, timer_killed_from_its_own_tick_never_ticks_again) {
    headless_loop loop(true);
    int count = 0;
    ui_loop::timer_id id = 0;
    id = loop.add_timer(milliseconds(100), milliseconds(100), [&] {
        // Ticks come at 100 and 200 ms. The second kills the timer, so the remaining 800 ms bring
        // no more.
        if (++count == 2) loop.kill_timer(id);
    });
    loop.advance(milliseconds(1000));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(loop.timer_count(), 0u);
}

TEST(headless_loop, timer_killed_by_an_earlier_tick_of_the_same_iteration_is_dropped) {
    headless_loop loop(true);
    int second = 0;
    ui_loop::timer_id victim = 0;
    loop.add_timer(milliseconds(100), milliseconds(100), [&] { loop.kill_timer(victim); });
    victim = loop.add_timer(milliseconds(100), milliseconds(100), [&] { ++second; });
    // Both timers are due at 100 ms. The killer was added first, and the test expects it to tick
    // first and drop the victim.
    loop.advance(milliseconds(100));
    EXPECT_EQ(second, 0);
}

TEST(headless_loop, timers_added_from_a_tick_start_from_that_moment) {
    headless_loop loop(true);
    auto start = loop.now();
    std::vector<long> inner;
    ui_loop::timer_id outer = 0;
    outer = loop.add_timer(milliseconds(100), milliseconds(100), [&] {
        loop.kill_timer(outer);
        // Added at 100 ms, this timer ticks at 150 and again at 1150. Its next tick, at 2150, lies
        // past 1200.
        loop.add_timer(milliseconds(50), milliseconds(1000), [&] {
            inner.push_back(
                static_cast<long>(std::chrono::duration_cast<milliseconds>(loop.now() - start).count()));
        });
    });
    loop.advance(milliseconds(1200));
    EXPECT_EQ(inner, (std::vector<long>{150, 1150}));
}

TEST(headless_loop, ids_are_never_zero_and_unknown_ids_are_ignored) {
    headless_loop loop(true);
    auto a = loop.add_timer(milliseconds(10), milliseconds(10), [] {});
    auto b = loop.add_timer(milliseconds(10), milliseconds(10), [] {});
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Neither id was handed out, so both timers stay.
    loop.kill_timer(12345);
    loop.kill_timer(0);
    EXPECT_EQ(loop.timer_count(), 2u);
}

TEST(headless_loop, advance_needs_the_manual_clock) {
    headless_loop loop;
    EXPECT_THROW(loop.advance(milliseconds(1)), std::logic_error);
}

TEST(headless_loop, current_loop_accessor) {
    headless_loop loop;
    ui_loop* before = current_ui_loop();
    set_current_ui_loop(&loop);
    EXPECT_EQ(current_ui_loop(), &loop);
    // The earlier loop is put back for later tests.
    set_current_ui_loop(before);
}

}  // namespace
