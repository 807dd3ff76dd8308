#include "platform/ui_loop/ui_loop.h"

#include <atomic>

namespace {
std::atomic<ui_loop*> current_{nullptr};
}  // namespace

void ui_loop::run_until(const std::function<bool()>& done) {
    while (!done())
        // Nothing ready: a millisecond's pause keeps the wait from spinning.
        if (!run_once()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ui_loop* current_ui_loop() {
    return current_.load();
}

void set_current_ui_loop(ui_loop* loop) {
    current_.store(loop);
}
