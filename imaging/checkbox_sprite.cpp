/*
 * Draws the check box label as a keyed text image and passes its hover and clicks to the box's
 * icon. The constructor draws the plain label, then installs a listener that holds both the label
 * and the icon. Each hover change redraws the label and forwards the state to the icon, and each
 * press is forwarded unchanged.
 */
#include "imaging/checkbox_sprite.h"

#include "imaging/control_colours.h"
#include "platform/media/graphics_port.h"

namespace {
const rgb_color hover_blue{0, 0, 0xFFFF};
}

checkbox_sprite::checkbox_sprite(std::string label, sprite* icon, int font_size)
    : sprite(icon->world()), icon_(icon), label_(std::move(label)), font_size_(font_size) {
    draw_label(false);
    set_listener(new checkbox_label_listener(this, icon));
}

void checkbox_sprite::draw_label(bool hovered) {
    text_style style(1, font_size_, hovered ? hover_blue : text_black, 0);
    if (hovered) style.face = media::face_underline;
    std::unique_ptr<offscreen_image> canvas = style.new_canvas(label_, 16, {2, 1});
    {
        std::lock_guard lock(image_mutex);
        port_guard guard(*canvas);
        media::set_back_color(key_white);
        media::set_fore_color(style.colour);
        media::erase_rect(canvas->pixmap()->bounds());
        style.draw(label_, canvas->size(), {1, 1});
    }
    // The new picture is built in full, under the lock, before it replaces the old one.
    set_image(std::move(canvas));
    // White is the key colour, so the erased background around the text shows through.
    set_key_color(key_white);
}

void checkbox_label_listener::on_hover(bool entered) {
    label_->draw_label(entered);
    icon_->set_hover(entered);
}

void checkbox_label_listener::on_mouse_down(point where) {
    icon_->mouse_down(where);
}
