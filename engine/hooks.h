// Every call the engine makes upwards, into the data layers and the application shell. Each hook has a
// harmless default (as if no layer were loaded and no window existed), so the engine builds and is tested on
// its own; the application's wiring installs the real ones.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class frame_legend;

namespace engine_hooks {

// Data layers, switched on and off by the engine start-up and the database reset. A first delay (seconds)
// delays the layer's first refresh; the flag asks for the layer's panel or legend.
extern std::function<void(double first_delay, bool show_panel)> load_storms;
extern std::function<void()> unload_storms;
extern std::function<void(double first_delay, bool show_legend)> load_quakes;
extern std::function<void()> unload_quakes;
extern std::function<void()> load_weather;
extern std::function<void()> unload_weather;
extern std::function<void(double first_delay)> load_volcanoes;
extern std::function<void()> unload_volcanoes;
extern std::function<void(double first_delay)> load_webcams;
extern std::function<void()> unload_webcams;
extern std::function<void()> load_icebergs;
extern std::function<void()> unload_icebergs;
extern std::function<void()> load_fires;
extern std::function<void()> unload_fires;
extern std::function<void(double first_delay)> load_wildfires;
extern std::function<void()> unload_wildfires;
extern std::function<void(double first_delay)> load_buoys;
extern std::function<void()> unload_buoys;

// Weather layer: the observation and forecast point indexes and its city icons.
extern std::function<void()> load_observation_points;
extern std::function<void()> load_forecast_points;
extern std::function<bool()> weather_layer_exists;
extern std::function<void()> remove_city_icons;
extern std::function<void()> create_city_icons;
// The city (code and unit vector) becomes the weather layer's current city.
extern std::function<void(const std::string& code, const std::array<double, 3>& unit)> select_city;
// The label of a city (name, local time and temperature by the settings); false when the city is unknown.
extern std::function<bool(const std::string& code, const std::string& observation, std::string& text)>
    city_label;

// Webcam layer: whether it is shown, and a forced update of its package.
extern std::function<bool()> webcams_shown;
extern std::function<void()> request_webcam_update;

// The legend panel of the clouds or the sea temperature (by tile kind); null when there is none.
extern std::function<std::unique_ptr<frame_legend>(int kind)> make_legend;

}  // namespace engine_hooks

// Names of the hooks above that still hold their default.
std::vector<std::string> engine_hooks_at_default();
