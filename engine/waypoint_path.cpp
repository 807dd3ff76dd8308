/*
 * Keeps a way-point path: the points clicked on the globe, the great-circle segment between
 * consecutive clicks as a list of sampled positions, and a distance label at each segment's
 * middle. While the path is active, a live segment and label also follow the cursor. Way points
 * and distance labels add their map icons through the current controls and remove them when
 * destroyed, so emptying the vectors takes the icons off the globe. The geometry works on unit
 * vectors: an arc is a start vector turned about an axis, sampled every path_step radians and
 * turned back into longitude and latitude. The path constructed last answers instance and
 * marker_clicked.
 */
#include "engine/waypoint_path.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/geo_index.h"
#include "engine/view_controls.h"
#include "imaging/place_services.h"
#include "platform/media/graphics_port.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

namespace {

// Equatorial radius in metres; every distance is the arc angle times this radius.
constexpr double earth_radius_m = 6378137;
constexpr double path_step = 0.05;  // radians between the points of a drawn great circle
constexpr double pi = 3.141592653589793;

waypoint_path* path_instance = nullptr;

vec3 unit_vector(lat_lon p) {
    const auto v = latlon_to_unit_vector(p.second * radians_per_degree, p.first * radians_per_degree);
    return {v[0], v[1], v[2]};
}

// Inverts unit_vector, with first as longitude and second as latitude. Latitude is 90 minus the
// angle from the +y axis, and at a pole the longitude is 0. Otherwise lambda comes from x over cos
// latitude, and z picks the half turn. The last step shifts lambda by half a turn and wraps the
// result into -180 up to 180; for example, a lambda of 270 degrees gives -90.
lat_lon position_of(vec3 v) {
    v = v.normalized();
    const double latitude = 90 - std::acos(std::clamp(v.y, -1.0, 1.0)) * degrees_per_radian;
    const double cos_lat = std::cos(latitude * radians_per_degree);
    if (cos_lat < vec3::epsilon) return {0, latitude};  // a pole
    double lambda = std::acos(std::clamp(v.x / cos_lat, -1.0, 1.0));
    if (v.z <= vec3::epsilon) lambda = two_pi - lambda;
    const double longitude = (std::fmod(lambda - pi + 4 * pi, two_pi) - pi) * degrees_per_radian;
    return {longitude, latitude};
}

// v turned by angle about the unit axis, through the rotation matrix of the unit quaternion.
vec3 rotate(const vec3& v, const vec3& axis, double angle) {
    const double s = std::sin(angle / 2);
    const double x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(angle / 2);
    return {(1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - z * w) * v.y + 2 * (x * z + y * w) * v.z,
            2 * (x * y + z * w) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - x * w) * v.z,
            2 * (x * z - y * w) * v.x + 2 * (y * z + x * w) * v.y + (1 - 2 * (x * x + y * y)) * v.z};
}

// The great circle from a to b as its start vector, rotation axis and angle. One point twice has no turn;
// antipodes have no unique circle, so theirs runs through the poles (from a pole, along the prime meridian).
struct arc {
    vec3 start;
    vec3 axis;
    double angle = 0;
};

// The angle comes from the clamped dot product, so rounding can never push acos outside its
// domain.
arc arc_between(lat_lon a, lat_lon b) {
    arc r;
    r.start = unit_vector(a);
    const vec3 end = unit_vector(b);
    r.angle = std::acos(std::clamp(r.start.dot(end), -1.0, 1.0));
    const vec3 axis = r.start.cross(end);
    // Below this the cross product is rounding noise and not square to the start.
    if (axis.length() > 1e-9) {
        r.axis = axis.normalized();
    } else {
        // Nearly equal points get angle 0 and no axis. Near antipodes keep an angle close to pi
        // and get an axis square to the start, taken through a helper vector that is not parallel
        // to it.
        if (r.angle < half_pi) {
            r.angle = 0;
        } else {
            const vec3 helper = std::abs(r.start.y) < 0.9 ? vec3(0, 1, 0) : vec3(1, 0, 0);
            r.axis = r.start.cross(helper).normalized();
        }
    }
    return r;
}

}  // namespace

double great_circle_angle(lat_lon a, lat_lon b) {
    return arc_between(a, b).angle;
}

std::vector<lat_lon> great_circle_path(lat_lon a, lat_lon b) {
    const arc r = arc_between(a, b);
    std::vector<lat_lon> path{a};
    // Turns run from 0 and stop before the full angle, after which b is appended exactly, so a
    // appears twice. For example, an angle of 0.12 gives a, turns 0, 0.05 and 0.10, then b: five
    // positions. An angle of 0 gives just a and b.
    for (int i = 0; i * path_step < r.angle; ++i)
        path.push_back(position_of(rotate(r.start, r.axis, i * path_step)));
    path.push_back(b);
    return path;
}

lat_lon great_circle_midpoint(lat_lon a, lat_lon b) {
    const arc r = arc_between(a, b);
    // For one point given twice the arc has no axis to turn about, so the point itself is
    // returned.
    if (r.angle == 0) return a;
    return position_of(rotate(r.start, r.axis, r.angle / 2));
}

double great_circle_km(lat_lon a, lat_lon b) {
    return great_circle_angle(a, b) * earth_radius_m * 0.001;
}

std::string distance_text(lat_lon a, lat_lon b, bool metric_units) {
    double distance = great_circle_km(a, b);
    std::string unit = "unit:km";
    if (!metric_units) {
        // 1.609 km per mile; the text has one decimal and the localised unit name, so 100 km shows
        // as 62.2 miles.
        distance /= 1.609;
        unit = "unit:miles";
    }
    return (boost::format("%1$.1f %2%") % distance % ui_text(unit)).str();
}

std::string coordinate_label(lat_lon position) {
    const double longitude = position.first, latitude = position.second;
    // Latitude comes first, as an absolute value followed by the localised hemisphere text: (-3.5,
    // 40.25) gives 40.25 and the north text, then 3.50 and the west text.
    return (boost::format("%1$.2f %2%, %3$.2f %4%") % std::fabs(latitude) %
            ui_text(latitude < 0 ? "dir:s" : "dir:n") % std::fabs(longitude) %
            ui_text(longitude < 0 ? "dir:w" : "dir:e"))
        .str();
}

way_point::way_point(lat_lon position) : position_(position) {
    // The search radius grows with the camera altitude: 300 km when the altitude equals
    // altitude_range.
    const near_place city = current_controls().nearest_city(position.first, position.second,
                                                            camera_altitude * 300000 / altitude_range);
    double latitude = 0, longitude = 0;
    // A city whose label lookup fails leaves the label empty, so the pin has no text. When no city
    // is near, the coordinates become the label.
    if (city.code.empty() || !places().city_label(city.code, "", label_, latitude, longitude)) label_.clear();
    if (city.code.empty()) label_ = coordinate_label(position);
    name_ = current_controls().add_waypoint_icon(position, label_);
}

way_point::~way_point() {
    current_controls().remove_icon(name_);
}

// The icon is made at b on first use, then moved to the arc's midpoint; the text follows the
// metric setting.
void distance_label::set_distance(lat_lon a, lat_lon b) {
    text_ = distance_text(a, b, metric);
    if (name_.empty()) name_ = current_controls().add_distance_icon(b);
    current_controls().set_distance_text(name_, text_);
    current_controls().move_icon(name_, great_circle_midpoint(a, b));
}

void distance_label::clear() {
    if (!name_.empty()) current_controls().remove_icon(name_);
    name_.clear();
    text_.clear();
}

waypoint_path::waypoint_path(std::string name) : name_(std::move(name)) {
    path_instance = this;
}

waypoint_path::~waypoint_path() {
    if (path_instance == this) path_instance = nullptr;
}

waypoint_path* waypoint_path::instance() {
    return path_instance;
}

// With two points already placed, a new click clears the path and starts another, so a path holds
// at most one segment. The second click ends the active state.
void waypoint_path::add(lat_lon position) {
    if (points_.size() > 1) clear();
    active_ = true;
    points_.push_back(std::make_shared<way_point>(position));
    if (!clicks_.empty()) {
        segments_.push_back(great_circle_path(clicks_.back(), position));
        auto label = std::make_shared<distance_label>();
        label->set_distance(clicks_.back(), position);
        labels_.push_back(std::move(label));
        active_ = false;
        live_label_.clear();
        live_path_.clear();
    }
    clicks_.push_back(position);
}

void waypoint_path::set_active(bool active) {
    active_ = active;
    if (!active) {
        live_label_.clear();
        redraw_needed = true;
    }
}

void waypoint_path::clear() {
    active_ = false;
    points_.clear();
    clicks_.clear();
    segments_.clear();
    labels_.clear();
    live_label_.clear();
    live_path_.clear();
    // A position no real cursor has, so the next draw_with_cursor recomputes the live segment.
    cursor_ = {1e300, 1e300};
    redraw_needed = true;
}

// While the path is active, a marker click ends the live segment; otherwise it clears the whole
// path.
void waypoint_path::marker_clicked() {
    if (!path_instance) return;
    if (path_instance->active_)
        path_instance->set_active(false);
    else
        path_instance->clear();
}

void waypoint_path::draw() {
    // Drawing without a cursor drops the live label; the stored live path is not drawn.
    live_label_.clear();
    for (const auto& segment : segments_)
        draw_geo_polyline(segment);
}

void waypoint_path::draw_with_cursor(lat_lon position) {
    for (const auto& segment : segments_)
        draw_geo_polyline(segment);
    if (!active_) return;
    // The live path and label are rebuilt only when the cursor has moved; otherwise the stored
    // live path is drawn again.
    if (!(position == cursor_) && !clicks_.empty()) {
        cursor_ = position;
        live_path_ = great_circle_path(clicks_.back(), position);
        // The cursor resting on the point just dropped: a 0.0 label would lie over the point's own.
        if (position == clicks_.back())
            live_label_.clear();
        else
            live_label_.set_distance(clicks_.back(), position);
    }
    draw_geo_polyline(live_path_);
}

// A point that does not project lifts the pen, so the line breaks at the horizon. A point outside
// clip is skipped without lifting the pen, so the next drawn point joins the last one drawn.
void draw_geo_polyline(const std::vector<lat_lon>& positions, const rect* clip) {
    if (!earth_state::existing()) return;  // no globe to project on
    bool pen_down = false;
    for (const lat_lon& p : positions) {
        int x = 0, y = 0;
        double depth = 0;
        if (!globe_latlon_to_screen(p.first, p.second, 1.0, x, y, depth)) {
            pen_down = false;
            continue;
        }
        if (clip && (x < clip->left || x >= clip->right || y < clip->top || y >= clip->bottom)) continue;
        if (pen_down) {
            media::line_to(x, y);
        } else {
            media::move_to(x, y);
            pen_down = true;
        }
    }
}
