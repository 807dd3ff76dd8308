#include "layers/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/hooks.h"
#include "engine/tests/hooks_kept.h"
#include "imaging/hooks.h"
#include "store/services.h"

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(layer_wiring, the_layers_install_every_load_and_unload_hook_they_serve) {
    const char* engine_names[] = {
        "load_quakes", "unload_quakes", "load_volcanoes", "unload_volcanoes", "load_webcams",
        "unload_webcams", "load_icebergs", "unload_icebergs", "load_fires", "unload_fires", "load_wildfires",
        "unload_wildfires", "webcams_shown", "request_webcam_update",
        // The weather layer: its load, its place indexes, its city icons, the city selection and labels.
        "load_weather", "unload_weather", "load_observation_points", "load_forecast_points",
        "weather_layer_exists", "remove_city_icons", "create_city_icons", "select_city", "city_label",
        // Storms, buoys and the legends of the clouds and the sea temperature.
        "load_storms", "unload_storms", "load_buoys", "unload_buoys", "make_legend"};
    const char* imaging_names[] = {"load_quakes",          "unload_quakes",
                                   "load_webcams",         "unload_webcams",
                                   "load_volcanoes",       "unload_volcanoes",
                                   "load_icebergs",        "unload_icebergs",
                                   "load_fires",           "unload_fires",
                                   "load_weather",         "unload_weather",
                                   "weather_layer_exists", "update_city_observation",
                                   "rebuild_city_window",  "select_city",
                                   "city_label",           "nearest_observation",
                                   "load_storms",          "unload_storms",
                                   "rebuild_storm_icons",  "load_buoys",
                                   "unload_buoys",         "refresh_buoy_popup"};
    // The package follow-ups and the settings import the layers answer for the store.
    store_services store;
    add_layer_store_services(store);
    EXPECT_EQ(unset_services(store).size(), listed_services(store) - 3);
    for (const char* n : {"cities_reload", "forecast_points_reload", "refresh_weather_city_icons"})
        EXPECT_FALSE(holds(unset_services(store), n)) << n;
    for (const char* n : engine_names)
        EXPECT_TRUE(holds(engine_hooks_at_default(), n)) << n;
    {
        hooks_kept kept;
        install_layer_hooks();
        install_layer_hooks();
        for (const char* n : engine_names)
            EXPECT_FALSE(holds(engine_hooks_at_default(), n)) << n;
        for (const char* n : imaging_names)
            EXPECT_FALSE(holds(imaging_hooks::hooks_at_default(), n)) << n;
    }
    for (const char* n : engine_names)
        EXPECT_TRUE(holds(engine_hooks_at_default(), n)) << n << ": the keeper put it back";
    for (const char* n : imaging_names)
        EXPECT_TRUE(holds(imaging_hooks::hooks_at_default(), n)) << n << ": the keeper put it back";
}

}  // namespace
