/*
 * Shows a text near the bottom-left of the view and hides it when its timer fires; clear both
 * stops the timer and empties the frames.
 */
#include "imaging/status_message_sprite.h"

status_message_sprite::status_message_sprite(sprite_world* world) : sprite(world) {
    set_layer(100);
    timer_.set_callback(
        std::make_unique<member_callback<status_message_sprite>>(this, &status_message_sprite::clear));
}

status_message_sprite::~status_message_sprite() {
    // Stopping the timer keeps its callback, which holds this sprite, from firing once the sprite
    // is gone.
    timer_.stop();
}

void status_message_sprite::show(const std::string& text, double seconds) {
    set_text(text, text_style(1, 10, {0xFFFF, 0xF332, 0x3333}, 0), false);
    set_position({2, view_size.y - size().y - 4});
    set_visible(true);
    timer_.start(seconds, 1.0);
}

void status_message_sprite::clear() {
    timer_.stop();
    clear_frames();
    set_visible(false);
}

void status_message_sprite::view_resized(point, point) {
    set_position({2, view_size.y - size().y - 2});
}
