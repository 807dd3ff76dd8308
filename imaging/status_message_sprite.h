// The status message in the view's bottom-left corner, shown for a number of seconds.
#pragma once

#include <string>

#include "foundation/timer.h"
#include "imaging/sprite.h"

class status_message_sprite : public sprite {
  public:
    explicit status_message_sprite(sprite_world* world);
    ~status_message_sprite() override;

    void show(const std::string& text, double seconds);
    // Stops the timer and hides the message (also the timer's action).
    void clear();
    void view_resized(point new_size, point size_change) override;
    bool timer_armed() const { return timer_.armed(); }

  private:
    timer timer_;
};
