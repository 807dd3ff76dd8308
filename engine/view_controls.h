// What the view, the way points and the grid labels ask of the controls floating over the globe: the place
// markers, the tooltip, the coordinate read-out, the progress bar, the status message, the tool bar, the
// hints panel, the map icons and the nearest-city search. One process-wide object answers; the base does
// nothing and finds nothing, as with no controls.
#pragma once

#include <memory>
#include <string>

#include "foundation/geometry.h"
#include "foundation/math.h"

class sprite;

// A city near a point: its code (up to 8 characters) and unit vector; an empty code when none was found.
struct near_place {
    std::string code;
    double x = 0, y = 0, z = 0;
};

class view_controls {
  public:
    virtual ~view_controls() = default;

    // The hover marker (the city under the cursor) and the selected marker (the city clicked or chosen).
    virtual void set_hover_place(const std::string& /*code*/) {}
    virtual void set_selected_place(const std::string& /*code*/) {}
    virtual void reset_markers() {}
    virtual bool is_marker(const sprite* /*s*/) const { return false; }

    // The tooltip follows the hovered sprite (null: nothing hovered) at the cursor; its timer action hides
    // it.
    virtual void tooltip_hover(sprite* /*hovered*/, point /*cursor*/) {}
    virtual void tooltip_timer() {}
    // A capture of the view, or a press on the sprite (null: on none), takes the tip away.
    virtual void dismiss_tooltip() {}
    virtual void dismiss_tooltip_pressed(sprite* /*pressed*/) {}

    // The coordinate read-out at the cursor, or hidden.
    virtual void show_coordinates(bool /*shown*/, double /*longitude*/, double /*latitude*/) {}
    // Whether the read-out, where it stands when shown, would lie under the view point or over part of the
    // hovered sprite (null: none).
    virtual bool coordinates_in_the_way(point /*p*/, const sprite* /*hovered*/) const { return false; }

    virtual void pause_progress() {}
    virtual void resume_progress() {}

    virtual void show_status(const std::string& /*text*/, double /*seconds*/) {}
    virtual void clear_status() {}
    // Puts the status message at the bottom-left corner of a view of the size.
    virtual void place_status(point /*view*/) {}

    virtual void hide_tool_bar() {}
    // A random hint of the current language in its panel at the bottom of the view; nothing without hints.
    virtual void show_hints() {}

    // Places every map icon for the frame being composed.
    virtual void update_map_icons() {}
    // The nearest city to a position (degrees) within the distance in metres.
    virtual near_place nearest_city(double /*longitude*/, double /*latitude*/, double /*max_metres*/) {
        return {};
    }

    // Map icons (positions hold the longitude first). Each add answers the icon's name.
    // A way point: its icon marker and, when the label is not empty, its label; clicking either calls
    // waypoint_path::marker_clicked.
    virtual std::string add_waypoint_icon(lat_lon /*position*/, const std::string& /*label*/) { return {}; }
    // A distance label at the position, shown once given its text.
    virtual std::string add_distance_icon(lat_lon /*position*/) { return {}; }
    virtual void set_distance_text(const std::string& /*name*/, const std::string& /*text*/) {}
    // A grid label: the text pinned at the position.
    virtual std::string add_grid_label_icon(lat_lon /*position*/, const std::string& /*text*/) { return {}; }
    virtual void move_icon(const std::string& /*name*/, lat_lon /*position*/) {}
    virtual void remove_icon(const std::string& /*name*/) {}
};

view_controls& current_controls();
// Replaces the process-wide controls; null puts back the ones that do nothing.
void set_current_controls(std::unique_ptr<view_controls> controls);
// True while the ones that do nothing answer.
bool default_controls_current();
