#include "imaging/setting_toggle.h"

#include "platform/os/cursor.h"

setting_toggle::setting_toggle(sprite* box, bool& setting, const rgb_color& key, action on_change)
    : toggle_controller(box, key), setting_(setting), on_change_(std::move(on_change)) {
    state_ = setting_;
}

void setting_toggle::on_mouse_down(point) {
    set_state(!state_);
    setting_ = !setting_;
    if (on_change_) on_change_(setting_);
}

void with_busy_cursor(const std::function<void()>& work) {
    set_cursor_kind(cursor_kind::wait);
    work();
    set_cursor_kind(cursor_kind::arrow);
}
