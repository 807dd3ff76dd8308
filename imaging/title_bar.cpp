/*
 * Composes a title bar's picture when the strip's frames arrive: a 16-bit image of the bar's size,
 * erased to key white, gets the end pieces at each end and the middle piece tiled between them.
 * Horizontal bars use frames 0, 1 and 2 and then get the title; vertical bars use 3, 4 and 5. The
 * finished picture replaces the sprite's image, so the strip itself is never shown.
 */
#include "imaging/title_bar.h"

#include "imaging/control_colours.h"
#include "imaging/linked_image.h"
#include "platform/media/graphics_port.h"

namespace {

// Copies the frame (when the strip has it) into the picture at the point.
void put_piece(const frame_list& frames, int index, offscreen_image& into, point at) {
    // An index past the strip leaves that part of the picture in the background colour.
    if (index >= frames.count()) return;
    const auto frame = frames.frame(index);
    const media::pixel_buffer* pixels = frame ? frame->pixels() : nullptr;
    if (!pixels) return;
    const point s = frame->size();
    media::copy_pixels(*pixels, *into.pixmap(), {0, 0, s.x, s.y}, {at.x, at.y, at.x + s.x, at.y + s.y});
}

point piece_size(const frame_list& frames, int index) {
    // A missing piece counts as size zero, so the middle pieces then start at the bar's edge.
    if (index >= frames.count()) return {};
    return frames.frame(index)->size();
}

}  // namespace

title_bar::title_bar(std::string title, point size, bool horizontal)
    : image_sprite(default_sprite_world), title_(std::move(title)), bar_size_(size), horizontal_(horizontal) {
    set_key_color(key_green);
    request_linked_image(*this, "wind_titlebar");
}

void title_bar::set_frames(std::shared_ptr<frame_list> frames) {
    if (!frames || bar_size_.x <= 0 || bar_size_.y <= 0) return;
    auto picture = std::make_unique<offscreen_image>();
    picture->create_blank(bar_size_, 16, key_white);
    const frame_list& f = *frames;
    if (horizontal_) {
        put_piece(f, 0, *picture, {0, 0});
        // A middle piece without width would never reach the end.
        const int step = piece_size(f, 2).x;
        if (step > 0)
            for (int x = piece_size(f, 0).x; x < bar_size_.x; x += step)
                put_piece(f, 2, *picture, {x, 0});
        put_piece(f, 1, *picture, {bar_size_.x - piece_size(f, 1).x, 0});
        if (!title_.empty()) {
            text_style style(1, 9, text_black, anchor_left | anchor_right | anchor_bottom);
            style.face = media::face_bold;
            // Makes the picture the current port, which draw_passes draws into; the origin {1, -1}
            // moves the title one pixel right and one up.
            port_guard guard(*picture);
            style.draw(title_, bar_size_, {1, -1});
        }
    } else {
        put_piece(f, 3, *picture, {0, 0});
        const int step = piece_size(f, 5).y;
        if (step > 0)
            for (int y = piece_size(f, 3).y; y < bar_size_.y; y += step)
                put_piece(f, 5, *picture, {0, y});
        put_piece(f, 4, *picture, {0, bar_size_.y - piece_size(f, 4).y});
    }
    set_image(std::move(picture));
}
