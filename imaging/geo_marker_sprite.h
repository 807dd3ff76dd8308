// The place marker: the label of a city shown at the city's position on the globe, following the globe as
// it turns, for a few seconds.
#pragma once

#include <string>

#include "foundation/timer.h"
#include "imaging/sprite.h"

class geo_marker_sprite : public sprite {
  public:
    explicit geo_marker_sprite(sprite_world* world);
    ~geo_marker_sprite() override;

    // Shows the label of the city code; the same code again changes nothing.
    void set_place(const std::string& code);
    // Stops the timer and clears the marker (also the timer's action).
    void reset();
    void clear();

    // Follows the projected position of the place every frame.
    void animate() override;
    void set_hover(bool) override {}
    void mouse_up(point) override {}

    const std::string& place() const { return place_; }
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    bool timer_armed() const { return timer_.armed(); }

  private:
    std::string place_;
    double latitude_ = 0;
    double longitude_ = 0;
    timer timer_;
};
