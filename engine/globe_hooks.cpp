/*
 * Supplies the default hooks: the cache test asks the store's function, settings come from the
 * application's settings variables through app_setting, and every routing, animation and draw hook
 * does nothing until start-up installs its own.
 */
#include "engine/globe_hooks.h"

#include <map>

#include "store/app_settings.h"
#include "store/local_store.h"

namespace {

// The settings variables the renderer reads, by their keys.
int app_setting(const std::string& key) {
    // Built once, on the first lookup; each boolean switch answers 1 when on and 0 when off.
    static const std::map<std::string, bool*> switches = {
        {"show_stars", &show_stars},   {"show_nrtime", &show_nrtime},
        {"show_clouds", &show_clouds}, {"show_sst", &show_sst},
        {"city_lights", &city_lights}, {"shadows", &shadows},
        {"show_time", &show_time},     {"screen_saver_weather", &screen_saver_weather},
    };
    if (auto it = switches.find(key); it != switches.end()) return *it->second ? 1 : 0;
    // The frame counts are ints and come back as stored, not reduced to 0 or 1.
    if (key == "cloud_frames") return cloud_frames;
    if (key == "sst_frames") return sst_frames;
    return 0;
}

}  // namespace

namespace globe_hooks {
std::function<bool(const std::string&)> file_cache_contains = [](const std::string& id) {
    // The :: is needed because, inside this initializer, the bare name would mean this variable
    // itself.
    return ::file_cache_contains(id);
};
std::function<void(const tile_address&)> load_from_cache = [](const tile_address&) {};
std::function<void(const tile_address&)> post_tile_fetch = [](const tile_address&) {};
std::function<void(const tile_image&)> requeue_overlay = [](const tile_image&) {};
std::function<void(const std::string&)> cancel_tile_fetch = [](const std::string&) {};
std::function<int(const std::string&)> setting = app_setting;
std::function<void(const tile_image&)> cloud_frame_arrived = [](const tile_image&) {};
std::function<void(const tile_image&)> sst_frame_arrived = [](const tile_image&) {};
std::function<void(bool)> pause_animations = [](bool) {};
std::function<void()> first_draw = [] {};
}  // namespace globe_hooks
