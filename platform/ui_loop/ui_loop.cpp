#include "platform/ui_loop/ui_loop.h"

#include <atomic>

namespace {
std::atomic<ui_loop*> current_{nullptr};
}  // namespace

ui_loop* current_ui_loop() {
    return current_.load();
}

void set_current_ui_loop(ui_loop* loop) {
    current_.store(loop);
}
