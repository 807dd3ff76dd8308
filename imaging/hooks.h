// What the in-view controls need of the camera and the globe above them. The view and the engine core install
// these at start-up; until then every call is harmless: nothing projects (icons stay hidden) and nothing
// changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace imaging_hooks {
// The camera's zoom position, 1 (nearest) to 1000 (farthest).
extern std::function<int()> zoom_position;
// Projects a position (longitude in radians, distance from the polar axis, height along it) onto the view;
// false when it lies behind the globe. The depth grows toward the viewer.
extern std::function<bool(double angle, double axis_distance, double height, int& px, int& py, double& depth)>
    vector_to_screen;
// Projects longitude and latitude (degrees) at a radius in globe radii; false behind the globe.
extern std::function<bool(double longitude, double latitude, double radius, int& px, int& py, double& depth)>
    latlon_to_screen;

// Camera and renderer switches of the tool bar and the settings panel.
extern std::function<void(double altitude)> set_camera_altitude;
extern std::function<void(double speed)> set_auto_rotation_speed;
extern std::function<void()> update_zoom_position;
// Asks for a redraw; a full one samples the globe again.
extern std::function<void(bool full)> request_redraw;
// 0 rotate, 1 zoom in, 2 zoom out.
extern std::function<void(int mode)> set_tool_mode;
extern std::function<void(bool on)> set_day_night_shading;
extern std::function<void(bool on)> set_stars_visible;
extern std::function<void(int bit, bool on)> set_overlay_flag;
extern std::function<void()> build_grid_labels;
extern std::function<void()> clear_grid_labels;

// Puts every hook back to its harmless default (tests).
void reset();
// The names of the hooks still at their default; the start-up checks that none is left.
std::vector<std::string> hooks_at_default();
}  // namespace imaging_hooks
