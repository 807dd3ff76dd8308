/*
 * Runs a step on a worker thread while the caller turns the UI loop, then joins the worker when it
 * finished, or detaches it when a stop was asked and the grace ran out. Worker and caller share
 * only a step_state held by shared_ptr.
 */
#include "platform/ui_loop/off_thread.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Shared with the step's thread, which may outlive the wait.
struct step_state {
    std::function<bool(std::stop_token)> step;
    std::atomic<bool> done{false};
    std::atomic<bool> result{false};
};

}  // namespace

off_thread_outcome run_off_ui_thread(ui_loop& loop, std::function<bool(std::stop_token)> step,
                                     std::stop_source stop, std::chrono::milliseconds grace) {
    auto state = std::make_shared<step_state>();
    state->step = std::move(step);
    std::thread worker([state, token = stop.get_token()] {
        state->result = state->step(token);
        state->done = true;
    });
    loop.run_until([&] { return state->done.load() || stop.stop_requested(); });
    if (!state->done) {
        // Asked to stop: a step that checks its token ends within the grace.
        const auto until = std::chrono::steady_clock::now() + grace;
        loop.run_until([&] { return state->done.load() || std::chrono::steady_clock::now() >= until; });
    }
    off_thread_outcome outcome;
    outcome.stop_requested = stop.stop_requested();
    if (state->done) {
        worker.join();
        outcome.finished = true;
        outcome.result = state->result;
    } else {
        // The worker's own copy of state keeps the step alive until it returns; its result is
        // dropped.
        worker.detach();
    }
    return outcome;
}
