/*
 * Shows the controlled sprite's frame for the toggle's state and its hover: every change of either
 * goes through show_frame, which picks the frame with frame_index.
 */
#include "imaging/toggle_controller.h"

#include "imaging/control_colours.h"
#include "imaging/sprite.h"
#include "store/ui_text.h"

toggle_controller::toggle_controller(sprite* controlled) : toggle_controller(controlled, key_green) {}

toggle_controller::toggle_controller(sprite* controlled, const rgb_color& key)
    : sprite_(controlled), key_(key) {}

void toggle_controller::set_keys(std::string on_key, std::string off_key) {
    on_key_ = std::move(on_key);
    off_key_ = std::move(off_key);
}

int toggle_controller::frame_index() const {
    // On and hovered gives 3, off and not hovered gives 0; state() is virtual, so a toggle that
    // mirrors a setting shows the setting's state.
    return (state() ? 2 : 0) + (sprite_->highlighted() ? 1 : 0);
}

void toggle_controller::show_frame() {
    sprite_->set_frame(frame_index(), false);
}

void toggle_controller::set_state(bool on) {
    state_ = on;
    show_frame();
}

void toggle_controller::on_hover(bool entered) {
    sprite_->set_highlighted(entered);
    show_frame();
}

void toggle_controller::on_mouse_down(point) {
    toggle();
}

void toggle_controller::on_image_changed() {
    // Setting the key colour also clears the highlight; the hover comes back with the next move.
    sprite_->set_key_color(key_);
    show_frame();
}

std::string toggle_controller::tooltip() {
    const std::string& key = state() ? on_key_ : off_key_;
    // A state without a key gets an empty tooltip, and ui_text is not called.
    return key.empty() ? std::string() : ui_text(key);
}
