// Keeps every hook the in-view controls call for the life of a test.
#pragma once

#include "foundation/tests/kept_values.h"
#include "imaging/hooks.h"

class imaging_hooks_kept : public kept_values {
  public:
    imaging_hooks_kept() {
        namespace h = imaging_hooks;
        keep(h::load_clouds, h::unload_clouds, h::load_sst, h::unload_sst);
        keep(h::load_quakes, h::unload_quakes, h::load_storms, h::unload_storms, h::rebuild_storm_icons,
             h::load_weather, h::unload_weather, h::weather_layer_exists, h::update_city_observation,
             h::rebuild_city_window, h::select_city, h::city_label, h::nearest_observation, h::load_webcams,
             h::unload_webcams, h::load_volcanoes, h::unload_volcanoes, h::load_icebergs, h::unload_icebergs,
             h::load_buoys, h::unload_buoys, h::refresh_buoy_popup, h::load_fires, h::unload_fires);
    }
};
