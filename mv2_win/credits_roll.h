// The rolling credits of the About dialog: the text drawn into an image of the box's size, held at the top
// for 3 seconds, risen a pixel every 0.1 seconds until its end is in view, held there for 2 seconds, then
// shown from the top again. Text that fits is drawn once and never moves.
#pragma once

#include <functional>
#include <string>

#include "foundation/geometry.h"
#include "foundation/timer.h"

class offscreen_image;

class credits_roll {
  public:
    // Draws into the image; shown runs after every drawing so that the owner can show it at once.
    credits_roll(offscreen_image& image, std::function<void()> shown);
    ~credits_roll();
    credits_roll(const credits_roll&) = delete;
    credits_roll& operator=(const credits_roll&) = delete;

    // A white image of the size, the text, and the first drawing at once.
    void start(point size, const std::string& text);
    void stop();
    void tick();

    // The vertical offset of the text: 0 at the top, negative while it rises.
    int offset() const { return scroll_.y; }
    bool rolling() const { return timer_.armed(); }
    int text_height() const { return text_height_; }

  private:
    void draw();
    int view_height() const;

    offscreen_image& image_;
    std::function<void()> shown_;
    std::string text_;
    point scroll_{0, 0};
    int text_height_ = 0;
    timer timer_;
};
