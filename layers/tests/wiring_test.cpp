#include "layers/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/hooks.h"
#include "engine/tests/hooks_kept.h"
#include "imaging/hooks.h"
#include "layers/hooks.h"
#include "layers/tests/layer_hooks_kept.h"
#include "store/hooks.h"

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
    const char* store_names[] = {"cities_reload_hook", "forecast_points_reload_hook",
                                 "refresh_weather_city_icons_hook"};
    for (const char* n : engine_names)
        EXPECT_TRUE(holds(engine_hooks_at_default(), n)) << n;
    {
        hooks_kept kept;
        layer_hooks_kept layers_kept;
        install_layer_hooks();
        install_layer_hooks();
        for (const char* n : engine_names)
            EXPECT_FALSE(holds(engine_hooks_at_default(), n)) << n;
        for (const char* n : imaging_names)
            EXPECT_FALSE(holds(imaging_hooks::hooks_at_default(), n)) << n;
        for (const char* n : store_names)
            EXPECT_FALSE(holds(store_hooks_at_default(), n)) << n;
        // The webcam windows belong to the shell.
        EXPECT_EQ(layer_hooks_at_default(),
                  (std::vector<std::string>{"open_webcam_window", "run_edit_webcam"}));
    }
    for (const char* n : engine_names)
        EXPECT_TRUE(holds(engine_hooks_at_default(), n)) << n << ": the keeper put it back";
    for (const char* n : imaging_names)
        EXPECT_TRUE(holds(imaging_hooks::hooks_at_default(), n)) << n << ": the keeper put it back";
    for (const char* n : store_names)
        EXPECT_TRUE(holds(store_hooks_at_default(), n)) << n << ": the keeper put it back";
}

}  // namespace
