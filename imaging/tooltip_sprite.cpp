#include "imaging/tooltip_sprite.h"

#include <algorithm>

#include "imaging/control_colours.h"
#include "platform/media/graphics_port.h"

tooltip_sprite::tooltip_sprite(sprite_world* world) : sprite(world) {
    set_layer(1);
    set_visible(false);
    timer_.set_callback(std::make_unique<member_callback<tooltip_sprite>>(this, &tooltip_sprite::on_timer));
}

tooltip_sprite::~tooltip_sprite() {
    timer_.stop();
}

void tooltip_sprite::hide_tip() {
    shown_ = false;
    clear_frames();
    set_visible(false);
}

void tooltip_sprite::hover_changed(sprite* hovered, point cursor) {
    if (hovered == this) {
        tracked_ = nullptr;
        hide_tip();
        return;
    }
    if (hovered == tracked_) return;
    cursor_ = cursor;
    if (hovered && !hovered->tooltip().empty()) {
        timer_.start(0.6, 0.6);
    } else {
        timer_.stop();
    }
    tracked_ = hovered;
    hide_tip();
}

void tooltip_sprite::dismiss() {
    timer_.stop();
    hide_tip();
}

void tooltip_sprite::dismiss_pressed(sprite* pressed) {
    dismiss();
    tracked_ = pressed;
}

void tooltip_sprite::on_timer() {
    timer_.stop();
    // The tracked sprite may have gone with its panel since it was hovered.
    if (tracked_ && world_) {
        const auto& all = world_->sprites();
        if (std::find(all.begin(), all.end(), tracked_) == all.end()) tracked_ = nullptr;
    }
    if (!tracked_) return;
    if (shown_) {
        hide_tip();
        return;
    }
    shown_ = true;
    const std::string text = tracked_->tooltip();
    text_style style(1, 9, text_black, anchor_left | anchor_right);
    std::unique_ptr<offscreen_image> tip = style.new_canvas(text, 16, {6, 1});
    {
        std::lock_guard lock(image_mutex);
        port_guard guard(*tip);
        const media::pixel_rect all = tip->pixmap()->bounds();
        media::set_back_color(text_yellow);
        media::erase_rect(all);
        media::set_fore_color(text_black);
        media::pen_size(1, 1);
        media::frame_rect(all);
        style.draw(text, tip->size(), {0, 0});
    }
    set_image(std::move(tip));
    set_position(tip_position(tracked_->position(), tracked_->size(), size(), cursor_, view_size));
    set_visible(true);
    timer_.start(8.0, 8.0);
}

point tip_position(point target_at, point target_size, point own, point cursor, point view) {
    point at = target_at + point(target_size.x / 2, 0) - point(own.x / 2, own.y);
    // Up in 2-pixel steps until the tip's bottom edge is above the cursor.
    if (at.y + own.y >= cursor.y) at.y -= 2 * ((at.y + own.y - cursor.y) / 2 + 1);
    // No room above (a button at the view's top edge): below the button and the cursor, so that the tip
    // never covers what it describes.
    if (at.y < 0) at.y = std::max(target_at.y + target_size.y, cursor.y + 1) + 2;
    return rect(0, 0, view.x - own.x, view.y - own.y).clamp(at.x, at.y);
}
