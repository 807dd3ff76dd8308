// Way points: Shift-clicks on the globe drop points, two points are joined by their great circle with the
// distance labelled at its middle, and while one point waits for its partner the great circle to the mouse
// follows it live. Also the great-circle helpers the path is drawn with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/math.h"

// Positions hold the longitude first, then the latitude, in degrees.

// The angle (radians) between two positions seen from the globe's centre: 0 for one point twice, pi for
// antipodes, never a non-number.
double great_circle_angle(lat_lon a, lat_lon b);
// Points every 0.05 rad along the great circle from a to b, starting with a and ending with b.
std::vector<lat_lon> great_circle_path(lat_lon a, lat_lon b);
// The point halfway along the great circle.
lat_lon great_circle_midpoint(lat_lon a, lat_lon b);
// Kilometres along the great circle on a sphere of the equatorial radius.
double great_circle_km(lat_lon a, lat_lon b);
// "12.3 km", or miles when metric is off, with the unit text of the current language.
std::string distance_text(lat_lon a, lat_lon b, bool metric);
// "12.34 N, 56.78 W": the label of a way point with no city near it.
std::string coordinate_label(lat_lon position);

// One dropped point with its map icon (removed with it).
class way_point {
  public:
    explicit way_point(lat_lon position);
    ~way_point();
    way_point(const way_point&) = delete;
    way_point& operator=(const way_point&) = delete;

    lat_lon position() const { return position_; }
    const std::string& name() const { return name_; }
    const std::string& label() const { return label_; }

  private:
    lat_lon position_;
    std::string name_;
    std::string label_;
};

// The distance shown at the middle of a segment, as a map icon made when first shown.
class distance_label {
  public:
    distance_label() = default;
    ~distance_label() { clear(); }
    distance_label(const distance_label&) = delete;
    distance_label& operator=(const distance_label&) = delete;

    // Shows the distance from a to b at the great circle's middle.
    void set_distance(lat_lon a, lat_lon b);
    void clear();
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }

  private:
    std::string name_;
    std::string text_;
};

class waypoint_path {
  public:
    explicit waypoint_path(std::string name);
    ~waypoint_path();
    waypoint_path(const waypoint_path&) = delete;
    waypoint_path& operator=(const waypoint_path&) = delete;

    // The path of the view, or null.
    static waypoint_path* instance();

    // A Shift-click at the position: the first of a pair starts the live segment, the second closes the
    // segment, a third starts a new pair.
    void add(lat_lon position);
    void set_active(bool active);
    void clear();
    // A click on a way point's label or icon: stops the live segment, or clears the path when none runs.
    static void marker_clicked();

    // Draws the segments into the current port; without the cursor the live label goes.
    void draw();
    // Draws the segments and, while active, the live segment to the position.
    void draw_with_cursor(lat_lon position);

    bool active() const { return active_; }
    bool empty() const { return points_.empty(); }
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<way_point>>& points() const { return points_; }
    const std::vector<lat_lon>& clicks() const { return clicks_; }
    const std::vector<std::vector<lat_lon>>& segments() const { return segments_; }
    const std::vector<std::shared_ptr<distance_label>>& labels() const { return labels_; }
    const distance_label& live_label() const { return live_label_; }
    const std::vector<lat_lon>& live_path() const { return live_path_; }

  private:
    bool active_ = false;
    std::string name_;
    std::vector<std::shared_ptr<way_point>> points_;
    std::vector<lat_lon> clicks_;
    std::vector<std::vector<lat_lon>> segments_;
    std::vector<std::shared_ptr<distance_label>> labels_;
    lat_lon cursor_{1e300, 1e300};
    distance_label live_label_;
    std::vector<lat_lon> live_path_;
};

// Draws the positions, projected on the globe's surface, as a polyline into the current port: a position on
// the far side lifts the pen; with a clip rectangle, one projected outside it is skipped without lifting.
void draw_geo_polyline(const std::vector<lat_lon>& positions, const rect* clip = nullptr);
