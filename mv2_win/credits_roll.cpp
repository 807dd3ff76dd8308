#include "mv2_win/credits_roll.h"

#include <mutex>

#include "imaging/offscreen_image.h"
#include "imaging/text_style.h"
#include "platform/media/graphics_port.h"

namespace {
constexpr rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr rgb_color black{0, 0, 0};
// The picture around the box is dark: a frame on the box's very edge would merge with it, so a white rim
// of this width lies outside the one-pixel frame.
constexpr int rim = 1;
// The white between the frame and the text's lines, so that the tallest letters of the first line stay
// clear of the frame while the roll holds at the top.
constexpr int gap = 1;
// The text's area lies this far inside the box on every side.
constexpr int inset = rim + 1 + gap;
}  // namespace

credits_roll::credits_roll(offscreen_image& image, std::function<void()> shown)
    : image_(image), shown_(std::move(shown)) {
    timer_.set_callback(std::make_unique<member_callback<credits_roll>>(this, &credits_roll::tick));
}

credits_roll::~credits_roll() {
    timer_.stop();
}

void credits_roll::start(point size, const std::string& text) {
    text_ = text;
    scroll_ = {0, 0};
    image_.create_blank(size, 16, white);
    tick();
}

void credits_roll::stop() {
    timer_.stop();
}

void credits_roll::draw() {
    const point size = image_.size();
    text_style style(1, 7, black, anchor_left | anchor_right);
    std::lock_guard lock(image_mutex);
    port_guard guard(image_);
    style.apply();
    media::set_back_color(white);
    media::set_fore_color(black);
    media::erase_rect({0, 0, size.x, size.y});
    media::frame_rect({rim, rim, size.x - rim, size.y - rim});
    text_height_ = style.measure(text_).y;
    // Lines rolling past the top or the bottom are cut inside the frame instead of drawn over it.
    media::graphics_port* drawing = image_.port();
    const media::pixel_rect outer = drawing->text_clip_;
    drawing->text_clip_ = {rim + 1, rim + 1, size.x - rim - 1, size.y - rim - 1};
    style.draw(text_, {size.x - 2 * inset, size.y - 2 * inset}, {inset, inset + scroll_.y});
    drawing->text_clip_ = outer;
}

int credits_roll::view_height() const {
    return image_.size().y - 2 * inset;
}

void credits_roll::tick() {
    if (image_.empty()) return;
    draw();
    // The text's own area, not the whole box, decides whether it fits and when its end is in view.
    const int height = view_height();
    if (text_height_ < height) {
        timer_.stop();
    } else {
        if (scroll_.y == 0) timer_.start(3, 0.1);
        scroll_.y -= 1;
        if (scroll_.y <= height - text_height_) {
            scroll_.y = 0;
            timer_.start(2, 0.1);
        }
    }
    if (shown_) shown_();
}
