/*
 * Keeps every live setting toggle in one list: the constructor adds it and the destructor removes
 * it, so show_settings_on_toggles reaches only live ones. A press flips the bound setting,
 * redraws, then calls the action.
 */
#include "imaging/setting_toggle.h"

#include <algorithm>
#include <vector>

#include "imaging/sprite.h"
#include "platform/os/cursor.h"

namespace {

// The toggles alive now; UI thread only, like the sprites they belong to.
std::vector<setting_toggle*>& live_toggles() {
    static std::vector<setting_toggle*> toggles;
    return toggles;
}

}  // namespace

setting_toggle::setting_toggle(sprite* box, bool& setting, const rgb_color& key, action on_change)
    : toggle_controller(box, key), setting_(setting), on_change_(std::move(on_change)) {
    live_toggles().push_back(this);
}

setting_toggle::~setting_toggle() {
    auto& toggles = live_toggles();
    toggles.erase(std::remove(toggles.begin(), toggles.end(), this), toggles.end());
}

void setting_toggle::on_mouse_down(point) {
    // The flip comes first, so the frame reflects the new state and the action receives the new
    // value.
    setting_ = !setting_;
    show_frame();
    if (on_change_) on_change_(setting_);
}

void setting_toggle::sync() {
    // Redraws only when the shown frame differs, which keeps the per-tick pass cheap.
    if (sprite_->current_frame() != frame_index()) show_frame();
}

void show_settings_on_toggles() {
    for (setting_toggle* toggle : live_toggles())
        toggle->sync();
}

void with_busy_cursor(const std::function<void()>& work) {
    set_cursor_kind(cursor_kind::wait);
    work();
    // The arrow is set afterwards, not whatever cursor was shown before.
    set_cursor_kind(cursor_kind::arrow);
}
