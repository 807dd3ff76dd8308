/*
 * Defines every upward hook of the engine with a harmless default and reports which hooks still
 * hold theirs. The functions in the anonymous namespace are those defaults: loads, unloads and
 * icon calls do nothing, both queries answer false, a city label is never found, and no legend is
 * made. The application's wiring assigns real functions over the hooks. engine_hooks_at_default
 * passes each hook, by name, to note_default together with the very default it started from here.
 */
#include "engine/hooks.h"

#include "engine/cloud_animation.h"
#include "foundation/hook_default.h"

namespace {

void nothing() {}
void no_layer_with_delay(double) {}
void no_layer_with_panel(double, bool) {}
// Serves both weather_layer_exists and webcams_shown: with nothing wired, neither layer exists nor
// is shown.
bool no_layer() {
    return false;
}
// No tile kind has a legend by default, so callers get null for every kind.
std::unique_ptr<frame_legend> no_legend(int) {
    return nullptr;
}
void no_city(const std::string&, const std::array<double, 3>&) {}
// Leaves text untouched and answers false, the same answer as for an unknown city.
bool no_city_label(const std::string&, const std::string&, std::string&) {
    return false;
}

}  // namespace

namespace engine_hooks {
// Each hook's default here must match the default named against it in engine_hooks_at_default, or
// that hook is misreported there.
std::function<void(double, bool)> load_storms = no_layer_with_panel;
std::function<void()> unload_storms = nothing;
std::function<void(double, bool)> load_quakes = no_layer_with_panel;
std::function<void()> unload_quakes = nothing;
std::function<void()> load_weather = nothing;
std::function<void()> unload_weather = nothing;
std::function<void(double)> load_volcanoes = no_layer_with_delay;
std::function<void()> unload_volcanoes = nothing;
std::function<void(double)> load_webcams = no_layer_with_delay;
std::function<void()> unload_webcams = nothing;
std::function<void()> load_icebergs = nothing;
std::function<void()> unload_icebergs = nothing;
std::function<void()> load_fires = nothing;
std::function<void()> unload_fires = nothing;
std::function<void(double)> load_wildfires = no_layer_with_delay;
std::function<void()> unload_wildfires = nothing;
std::function<void(double)> load_buoys = no_layer_with_delay;
std::function<void()> unload_buoys = nothing;
std::function<void()> load_observation_points = nothing;
std::function<void()> load_forecast_points = nothing;
std::function<bool()> weather_layer_exists = no_layer;
std::function<void()> remove_city_icons = nothing;
std::function<void()> create_city_icons = nothing;
std::function<void(const std::string&, const std::array<double, 3>&)> select_city = no_city;
std::function<bool(const std::string&, const std::string&, std::string&)> city_label = no_city_label;
std::function<bool()> webcams_shown = no_layer;
std::function<void()> request_webcam_update = nothing;
std::function<std::unique_ptr<frame_legend>(int)> make_legend = no_legend;
}  // namespace engine_hooks

// One line per hook, pairing its name with its default. A hook added above needs its line here
// too, or it is never reported.
std::vector<std::string> engine_hooks_at_default() {
    using namespace engine_hooks;
    std::vector<std::string> out;
    note_default(out, "load_storms", load_storms, no_layer_with_panel);
    note_default(out, "unload_storms", unload_storms, nothing);
    note_default(out, "load_quakes", load_quakes, no_layer_with_panel);
    note_default(out, "unload_quakes", unload_quakes, nothing);
    note_default(out, "load_weather", load_weather, nothing);
    note_default(out, "unload_weather", unload_weather, nothing);
    note_default(out, "load_volcanoes", load_volcanoes, no_layer_with_delay);
    note_default(out, "unload_volcanoes", unload_volcanoes, nothing);
    note_default(out, "load_webcams", load_webcams, no_layer_with_delay);
    note_default(out, "unload_webcams", unload_webcams, nothing);
    note_default(out, "load_icebergs", load_icebergs, nothing);
    note_default(out, "unload_icebergs", unload_icebergs, nothing);
    note_default(out, "load_fires", load_fires, nothing);
    note_default(out, "unload_fires", unload_fires, nothing);
    note_default(out, "load_wildfires", load_wildfires, no_layer_with_delay);
    note_default(out, "unload_wildfires", unload_wildfires, nothing);
    note_default(out, "load_buoys", load_buoys, no_layer_with_delay);
    note_default(out, "unload_buoys", unload_buoys, nothing);
    note_default(out, "load_observation_points", load_observation_points, nothing);
    note_default(out, "load_forecast_points", load_forecast_points, nothing);
    note_default(out, "weather_layer_exists", weather_layer_exists, no_layer);
    note_default(out, "remove_city_icons", remove_city_icons, nothing);
    note_default(out, "create_city_icons", create_city_icons, nothing);
    note_default(out, "select_city", select_city, no_city);
    note_default(out, "city_label", city_label, no_city_label);
    note_default(out, "webcams_shown", webcams_shown, no_layer);
    note_default(out, "request_webcam_update", request_webcam_update, nothing);
    note_default(out, "make_legend", make_legend, no_legend);
    return out;
}
