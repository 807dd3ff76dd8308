// The picture of one entry of a map icon: an image sprite with the kind of layer that made it and the
// entry's display range. Only the kinds that stand for places on the ground scale with depth.
#pragma once

#include "imaging/sprite.h"

// Kinds of entries: at most one of each per map icon.
namespace icon_kind {
constexpr int weather_city = 0;
constexpr int webcam_city = 1;
constexpr int volcano = 2;
constexpr int iceberg = 3;
constexpr int buoy = 5;
constexpr int earthquake = 6;  // and the way-point markers
constexpr int wildfire = 7;
constexpr int label = 8;  // grid labels and way-point labels
constexpr int storm = 9;
}  // namespace icon_kind

class icon_sprite : public image_sprite {
  public:
    // value: the display range, 1 to 1000 (1000 always shown).
    icon_sprite(sprite_world* world, int kind, int value) : image_sprite(world), kind_(kind), value_(value) {}

    // Kinds 0, 2, 3, 4 and 5 scale; the others keep their size.
    void set_scale(float scale) override;
    // Called after each arrangement of the icon's entries.
    virtual void on_arranged() {}

    int kind() const { return kind_; }
    int value() const { return value_; }
    void set_value(int value) { value_ = value; }

  private:
    int kind_;
    int value_;
};
