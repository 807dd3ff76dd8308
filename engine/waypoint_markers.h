// The sprites that show way points and their distances on the globe, and the grid's degree numbers: map-icon
// entries that align themselves to their icon point and, for the way-point markers, answer a click.
#pragma once

#include <optional>
#include <string>

#include "imaging/icon_sprite.h"

// The distance label at the middle of a segment, centred on its point.
class distance_marker : public icon_sprite {
  public:
    explicit distance_marker(sprite_world* world);
    void show_distance(const std::string& text);
    void on_arranged() override;
    void mouse_down(point) override {}
    void set_hover(bool) override {}
    // Empties and hides a shown marker.
    void hide();
};

// The label of a way point, centred above its point; a click stops or clears the path.
class waypoint_label_marker : public icon_sprite {
  public:
    waypoint_label_marker(sprite_world* world, const std::string& text);
    // The label stands above the point's pin, which would otherwise cover its middle.
    void set_pin(const sprite* pin) { pin_ = pin; }
    void on_arranged() override;
    void mouse_down(point) override;
    void set_hover(bool) override {}

  private:
    const sprite* pin_ = nullptr;
};

// The way-point picture, centred on its point, lit while hovered; a click stops or clears the path.
class waypoint_icon_marker : public icon_sprite {
  public:
    explicit waypoint_icon_marker(sprite_world* world);
    void on_arranged() override;
    void mouse_down(point) override;
    void set_hover(bool entered) override;

  private:
    // The pin is dropped under the pointer: it lights only once the pointer has moved from where it first
    // found the pin under it, or has left it.
    std::optional<point> first_hovered_at_;
    bool pointer_moved_ = false;
};

// With Shift held, a press on a map icon drops a way point there, as on the globe beside it, except on the
// way-point markers, whose press stops or clears the path.
bool takes_a_way_point(const sprite* hit);

// A grid label: the degree number in the grid's green.
class grid_label_sprite : public icon_sprite {
  public:
    grid_label_sprite(sprite_world* world, const std::string& text);
};
