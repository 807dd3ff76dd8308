// What the earth state needs of the data layers, the map icons and the package updates. The layers and the
// server exchange install these at start-up; the defaults do nothing, as when no layer is loaded.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace earth_hooks {
// The observations clock: submit the forced update of the "observations" package, whose follow-up runs
// layer_refresh_task on the UI thread.
extern std::function<void()> submit_observations_update;
// Weather layer.
extern std::function<void()> load_observation_points;
extern std::function<bool()> weather_layer_exists;
extern std::function<void()> remove_city_icons;
extern std::function<void()> create_city_icons;
// The city (code and unit vector) becomes the weather layer's current city.
extern std::function<void(const std::string& code, const std::array<double, 3>& unit)> select_city;
// The label of a city (name, local time and temperature by the settings); false when the city is unknown.
extern std::function<bool(const std::string& code, const std::string& observation, std::string& text)>
    city_label;
// Webcam layer.
extern std::function<bool()> webcams_shown;
extern std::function<void()> unload_webcams;
extern std::function<void(double first_delay)> load_webcams;
extern std::function<void()> request_webcam_update;
// Map icons: rebuilt every minute while time-of-day labels are shown.
extern std::function<void()> rebuild_map_icons;
// Animation speed of the cloud and sea-temperature layers while the application is (in)active.
extern std::function<void(bool active)> set_animations_active;
// The current UTC time as a Julian day; the sun clock reads it.
extern std::function<double()> now;
// The screen-saver modes: only some layers and clocks run.
extern std::function<bool()> presentation_mode;
}  // namespace earth_hooks
