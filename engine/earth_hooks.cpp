/*
 * Gives each hook a default that does nothing, and returns false where a result is asked for, so
 * the earth state can call any hook before the layers and the server exchange install theirs.
 */
#include "engine/earth_hooks.h"

#include "foundation/julian.h"

namespace earth_hooks {
std::function<void()> submit_observations_update = [] {};
std::function<void()> load_observation_points = [] {};
std::function<bool()> weather_layer_exists = [] { return false; };
std::function<void()> remove_city_icons = [] {};
std::function<void()> create_city_icons = [] {};
std::function<void(const std::string&, const std::array<double, 3>&)> select_city =
    [](const std::string&, const std::array<double, 3>&) {};
// The default leaves text untouched, so every city counts as unknown until a weather layer
// installs its own.
std::function<bool(const std::string&, const std::string&, std::string&)> city_label =
    [](const std::string&, const std::string&, std::string&) { return false; };
std::function<bool()> webcams_shown = [] { return false; };
std::function<void()> unload_webcams = [] {};
std::function<void(double)> load_webcams = [](double) {};
std::function<void()> request_webcam_update = [] {};
std::function<void()> rebuild_map_icons = [] {};
std::function<void(bool)> set_animations_active = [](bool) {};
// This is the only default with a real result: it reads the current time through julian_now.
std::function<double()> now = [] { return julian_now(); };
std::function<bool()> presentation_mode = [] { return false; };
}  // namespace earth_hooks
