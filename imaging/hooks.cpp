#include "imaging/hooks.h"

#include <typeinfo>
#include <utility>

namespace imaging_hooks {

std::function<void(double)> load_clouds;
std::function<void()> unload_clouds;
std::function<void(double)> load_sst;
std::function<void()> unload_sst;
std::function<void(double, bool)> load_quakes;
std::function<void()> unload_quakes;
std::function<void(double, bool)> load_storms;
std::function<void()> unload_storms;
std::function<void()> rebuild_storm_icons;
std::function<void()> load_weather;
std::function<void()> unload_weather;
std::function<bool()> weather_layer_exists;
std::function<void()> update_city_observation;
std::function<void()> rebuild_city_window;
std::function<void(const place_match&)> select_city;
std::function<bool(const std::string&, const std::string&, std::string&, double&, double&)> city_label;
std::function<std::string(double, double, double)> nearest_observation;
std::function<void(double)> load_webcams;
std::function<void()> unload_webcams;
std::function<void(double)> load_volcanoes;
std::function<void()> unload_volcanoes;
std::function<void()> load_icebergs;
std::function<void()> unload_icebergs;
std::function<void(double)> load_buoys;
std::function<void()> unload_buoys;
std::function<void()> refresh_buoy_popup;
std::function<void()> load_fires;
std::function<void()> unload_fires;

namespace {

// Every hook's name with a test of whether it still holds its default.
std::vector<std::pair<const char*, std::function<bool()>>>& checks() {
    static std::vector<std::pair<const char*, std::function<bool()>>> list;
    return list;
}

template <class Hook, class Default>
void install(Hook& hook, const char* name, Default fn) {
    hook = fn;
    checks().emplace_back(name, [&hook] { return hook.target_type() == typeid(Default); });
}

void install_defaults() {
    checks().clear();
    install(load_clouds, "load_clouds", [](double) {});
    install(unload_clouds, "unload_clouds", [] {});
    install(load_sst, "load_sst", [](double) {});
    install(unload_sst, "unload_sst", [] {});
    install(load_quakes, "load_quakes", [](double, bool) {});
    install(unload_quakes, "unload_quakes", [] {});
    install(load_storms, "load_storms", [](double, bool) {});
    install(unload_storms, "unload_storms", [] {});
    install(rebuild_storm_icons, "rebuild_storm_icons", [] {});
    install(load_weather, "load_weather", [] {});
    install(unload_weather, "unload_weather", [] {});
    install(weather_layer_exists, "weather_layer_exists", [] { return false; });
    install(update_city_observation, "update_city_observation", [] {});
    install(rebuild_city_window, "rebuild_city_window", [] {});
    install(select_city, "select_city", [](const place_match&) {});
    install(city_label, "city_label",
            [](const std::string&, const std::string&, std::string&, double&, double&) { return false; });
    install(nearest_observation, "nearest_observation", [](double, double, double) { return std::string(); });
    install(load_webcams, "load_webcams", [](double) {});
    install(unload_webcams, "unload_webcams", [] {});
    install(load_volcanoes, "load_volcanoes", [](double) {});
    install(unload_volcanoes, "unload_volcanoes", [] {});
    install(load_icebergs, "load_icebergs", [] {});
    install(unload_icebergs, "unload_icebergs", [] {});
    install(load_buoys, "load_buoys", [](double) {});
    install(unload_buoys, "unload_buoys", [] {});
    install(refresh_buoy_popup, "refresh_buoy_popup", [] {});
    install(load_fires, "load_fires", [] {});
    install(unload_fires, "unload_fires", [] {});
}

const bool installed = (install_defaults(), true);

}  // namespace

void reset() {
    install_defaults();
}

std::vector<std::string> hooks_at_default() {
    (void)installed;
    std::vector<std::string> names;
    for (const auto& [name, at_default] : checks())
        if (at_default()) names.emplace_back(name);
    return names;
}

}  // namespace imaging_hooks
