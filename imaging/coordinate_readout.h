// The coordinate read-out in the view's top-right corner (beside the tool bar when that lies there): the
// latitude and longitude under the cursor.
#pragma once

#include <string>

#include "imaging/sprite.h"

class coordinate_readout : public sprite {
  public:
    explicit coordinate_readout(sprite_world* world);

    // Longitude, then latitude, in degrees.
    void set_position(double longitude, double latitude);
    using sprite::set_position;
    void view_resized(point new_size, point size_change) override;

    double longitude() const { return longitude_; }
    double latitude() const { return latitude_; }

  private:
    void place();

    double longitude_ = 0;
    double latitude_ = 0;
};

// "12.50 N, 3.25 W": two decimals, the direction texts from the UI texts; -0.0 counts as north or east.
std::string coordinate_text(double longitude, double latitude);
