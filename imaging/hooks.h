// What the in-view controls need of the camera, the globe and the data layers above them. The view, the
// engine core and the layers install these at start-up; until then every call is harmless: nothing projects
// (icons stay hidden), nothing loads, and no place has a label.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imaging/place_match.h"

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
extern std::function<void(double first_delay)> load_clouds;
extern std::function<void()> unload_clouds;
extern std::function<void(double first_delay)> load_sst;
extern std::function<void()> unload_sst;
extern std::function<void()> build_grid_labels;
extern std::function<void()> clear_grid_labels;

// Data layers.
extern std::function<void(double first_delay, bool show_legend)> load_quakes;
extern std::function<void()> unload_quakes;
extern std::function<void(double first_delay, bool show_panel)> load_storms;
extern std::function<void()> unload_storms;
extern std::function<void()> rebuild_storm_icons;
extern std::function<void()> load_weather;
extern std::function<void()> unload_weather;
extern std::function<bool()> weather_layer_exists;
extern std::function<void()> update_city_observation;
extern std::function<void()> rebuild_city_window;
extern std::function<void(const place_match& city)> select_city;
// The label text of a city (name and, by the settings, local time and temperature of the observation point
// with the code, or of the nearest one when the code is empty) and its latitude and longitude in degrees;
// false when the city is unknown.
extern std::function<bool(const std::string& city, const std::string& observation, std::string& text,
                          double& latitude, double& longitude)>
    city_label;
// The code of the nearest observation point within the distance in metres, or the empty text.
extern std::function<std::string(double longitude, double latitude, double max_metres)> nearest_observation;
extern std::function<void(double first_delay)> load_webcams;
extern std::function<void()> unload_webcams;
extern std::function<void(double first_delay)> load_volcanoes;
extern std::function<void()> unload_volcanoes;
extern std::function<void()> load_icebergs;
extern std::function<void()> unload_icebergs;
extern std::function<void(double first_delay)> load_buoys;
extern std::function<void()> unload_buoys;
extern std::function<void()> refresh_buoy_popup;
extern std::function<void()> load_fires;
extern std::function<void()> unload_fires;

// Puts every hook back to its harmless default (tests).
void reset();
// The names of the hooks still at their default; the start-up checks that none is left.
std::vector<std::string> hooks_at_default();
}  // namespace imaging_hooks
