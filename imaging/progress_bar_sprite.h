// The download progress bar in the view's bottom-right corner: while downloads run, the share of their bytes
// received fills the bar from the left and a text gives the bytes received.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/timer.h"
#include "imaging/sprite.h"

// Bytes received and expected over every running download (the total never below what was received);
// false when none runs.
bool active_download_bytes(std::int64_t& done, std::int64_t& total);
// "1023" below 1024 bytes, else whole kilobytes: "1K" for 1024 to 2047.
std::string download_size_text(std::int64_t done);
// Columns of the full bar to show: done × width / total in 64 bits, within [0, width]; 0 for a total of 0.
int progress_fill(std::int64_t done, std::int64_t total, int width);

class progress_bar_sprite : public image_sprite {
  public:
    explicit progress_bar_sprite(sprite_world* world);
    ~progress_bar_sprite() override;

    // The strip's frames arrive: frame 1 is the full bar, frame 0 the empty one.
    void set_frames(std::shared_ptr<frame_list> frames) override;
    void view_resized(point new_size, point size_change) override;
    // Stops (hiding both sprites and dropping their compositor sprites) or resumes polling.
    void pause(bool paused);
    void on_timer();

    sprite& size_text() { return *text_; }
    std::int64_t last_shown() const { return last_done_; }

  private:
    void start_polling(double first_delay);

    std::unique_ptr<sprite> text_;
    std::unique_ptr<offscreen_image> full_;
    std::unique_ptr<offscreen_image> empty_;
    std::int64_t last_done_ = -1;
    timer timer_;
};
