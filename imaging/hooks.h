// What the in-view controls need of the data layers above them. The engine and the layers install these at
// start-up; until then every call is harmless: nothing loads, and no place has a label. (What they drive in
// the view comes with the view's sprite world: imaging/view_services.h.)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imaging/place_match.h"

namespace imaging_hooks {
// The two animated layers of the tool bar.
extern std::function<void(double first_delay)> load_clouds;
extern std::function<void()> unload_clouds;
extern std::function<void(double first_delay)> load_sst;
extern std::function<void()> unload_sst;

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
