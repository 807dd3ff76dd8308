/*
 * Drives a button's sprite: hover sets its highlight and frame, a new picture gets the green key
 * colour without animation, and the tooltip comes from UI texts.
 */
#include "imaging/button_listener.h"

#include "imaging/control_colours.h"
#include "imaging/sprite.h"
#include "store/ui_text.h"

void button_listener::on_hover(bool entered) {
    sprite_->set_highlighted(entered);
    sprite_->set_frame(entered ? 1 : 0, false);
}

void button_listener::on_image_changed() {
    sprite_->set_key_color(key_green);
    sprite_->set_animated(false);
}

std::string button_listener::tooltip() {
    return text_key_.empty() ? std::string() : ui_text(text_key_);
}
