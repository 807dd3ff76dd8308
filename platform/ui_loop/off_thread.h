// A step that would hold up the UI thread (a log-in, a download and its import) run on a thread of its own
// while the UI thread keeps turning its loop, so that its windows paint and answer until the step is done.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "platform/ui_loop/ui_loop.h"

struct off_thread_outcome {
    // The step returned (false: a stop was requested and the step was left running on its thread).
    bool finished = false;
    // What the step returned, when it finished.
    bool result = false;
    bool stop_requested = false;
};

// Runs step on a new thread and turns the loop until it returns. A stop requested through `stop` (a window's
// close, for instance) ends the wait once the step has returned, or after `grace` when it has not: the step
// is then left to end on its own thread and what it returns is dropped. The step owns everything it uses.
off_thread_outcome run_off_ui_thread(ui_loop& loop, std::function<bool(std::stop_token)> step,
                                     std::stop_source stop, std::chrono::milliseconds grace);
