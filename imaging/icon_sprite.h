// The picture of one entry of a map icon: an image sprite with the kind of layer that made it and the
// entry's display range. Only the kinds that stand for places on the ground scale with depth.
#pragma once

#include "imaging/sprite.h"

// Kinds of entries: at most one of each per map icon.
enum class icon_kind {
    weather_city = 0,
    webcam_city = 1,
    volcano = 2,
    iceberg = 3,
    reserved = 4,  // made by no layer; it scales as the kinds of places on the ground do
    buoy = 5,
    earthquake = 6,  // and the way-point markers
    wildfire = 7,
    label = 8,  // grid labels and way-point labels
    storm = 9,
};

class icon_sprite : public image_sprite {
  public:
    // value: the display range, 1 to 1000 (1000 always shown).
    icon_sprite(sprite_world* world, icon_kind kind, int value)
        : image_sprite(world), kind_(kind), value_(value) {}

    // The kinds of places on the ground (weather cities, volcanoes, icebergs, buoys) scale; the others keep
    // their size.
    void set_scale(float scale) override;
    // Called after each arrangement of the icon's entries.
    virtual void on_arranged() {}

    icon_kind kind() const { return kind_; }
    int value() const { return value_; }
    void set_value(int value) { value_ = value; }

  private:
    icon_kind kind_;
    int value_;
};
