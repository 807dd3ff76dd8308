#include "mv2_win/credits_roll.h"

#include <mutex>

#include "imaging/offscreen_image.h"
#include "imaging/text_style.h"
#include "platform/media/graphics_port.h"

namespace {
constexpr rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr rgb_color black{0, 0, 0};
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
    media::frame_rect({0, 0, size.x, size.y});
    text_height_ = style.measure(text_).y;
    style.draw(text_, {size.x - 2, size.y - 2}, {1, 1 + scroll_.y});
}

void credits_roll::tick() {
    if (image_.empty()) return;
    draw();
    const int height = image_.size().y;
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
