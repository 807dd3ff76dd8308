#include "layers/wiring.h"

#include "engine/earth_state.h"
#include "engine/hooks.h"
#include "engine/tile_address.h"
#include "foundation/hook_registry.h"
#include "imaging/hooks.h"
#include "layers/buoy_layer.h"
#include "layers/buoy_popup.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/history_panels.h"
#include "layers/quake_layer.h"
#include "layers/storm_layer.h"
#include "layers/volcano_layer.h"
#include "layers/weather_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "store/app_settings.h"

void install_layer_hooks() {
    namespace eh = engine_hooks;
    install_hook(eh::load_quakes, quake::load_quakes);
    install_hook(eh::unload_quakes, quake::unload_quakes);
    install_hook(eh::load_volcanoes, volcano::load_volcanoes);
    install_hook(eh::unload_volcanoes, volcano::unload_volcanoes);
    install_hook(eh::load_webcams, webcams::load_webcams);
    install_hook(eh::unload_webcams, webcams::unload_webcams);
    install_hook(eh::load_icebergs, iceberg::load_icebergs);
    install_hook(eh::unload_icebergs, iceberg::unload_icebergs);
    install_hook(eh::load_fires, fire::load_fires);
    install_hook(eh::unload_fires, fire::unload_fires);
    install_hook(eh::load_wildfires, wildfire::load_wildfires);
    install_hook(eh::unload_wildfires, wildfire::unload_wildfires);
    install_hook(eh::load_storms, storm::load_storms);
    install_hook(eh::unload_storms, storm::unload_storms);
    install_hook(eh::load_buoys, buoy::load_buoys);
    install_hook(eh::unload_buoys, buoy::unload_buoys);
    install_hook(eh::make_legend, [](int kind) -> std::unique_ptr<frame_legend> {
        if (kind == tile_kind::clouds) return std::make_unique<cloud_panel>();
        return std::make_unique<sst_panel>();
    });
    install_hook(eh::webcams_shown, [] { return show_webcams; });
    install_hook(eh::request_webcam_update, webcams::request_update);
    install_hook(eh::load_weather, weather::load_weather);
    install_hook(eh::unload_weather, weather::unload_weather);
    install_hook(eh::load_observation_points, weather::load_observation_points);
    install_hook(eh::load_forecast_points, weather::load_forecast_points);
    install_hook(eh::weather_layer_exists, [] { return the_weather_layer != nullptr; });
    install_hook(eh::remove_city_icons, weather::remove_city_icons);
    install_hook(eh::create_city_icons, weather::create_city_icons);
    install_hook(eh::select_city, [](const std::string& code, const std::array<double, 3>& unit) {
        place_match city;
        std::snprintf(city.code, sizeof city.code, "%s", code.c_str());
        city.x = unit[0];
        city.y = unit[1];
        city.z = unit[2];
        weather::select_city(city);
    });
    install_hook(eh::city_label,
                 [](const std::string& code, const std::string& observation_code, std::string& text) {
                     double latitude = 0, longitude = 0;
                     return ::city_label(code, observation_code, text, latitude, longitude);
                 });

    namespace ih = imaging_hooks;
    install_hook(ih::load_quakes, quake::load_quakes);
    install_hook(ih::unload_quakes, quake::unload_quakes);
    install_hook(ih::load_webcams, webcams::load_webcams);
    install_hook(ih::unload_webcams, webcams::unload_webcams);
    install_hook(ih::load_volcanoes, volcano::load_volcanoes);
    install_hook(ih::unload_volcanoes, volcano::unload_volcanoes);
    install_hook(ih::load_icebergs, iceberg::load_icebergs);
    install_hook(ih::unload_icebergs, iceberg::unload_icebergs);
    install_hook(ih::load_fires, fire::load_fires);
    install_hook(ih::unload_fires, fire::unload_fires);
    install_hook(ih::load_storms, storm::load_storms);
    install_hook(ih::unload_storms, storm::unload_storms);
    install_hook(ih::rebuild_storm_icons, storm::rebuild_icons);
    install_hook(ih::load_buoys, buoy::load_buoys);
    install_hook(ih::unload_buoys, buoy::unload_buoys);
    install_hook(ih::refresh_buoy_popup, buoy::refresh_popup);
    install_hook(ih::load_weather, weather::load_weather);
    install_hook(ih::unload_weather, weather::unload_weather);
    install_hook(ih::weather_layer_exists, [] { return the_weather_layer != nullptr; });
    install_hook(ih::update_city_observation, weather::update_city_observation);
    install_hook(ih::rebuild_city_window, weather::rebuild_city_window);
    install_hook(ih::select_city, weather::select_city);
    install_hook(ih::city_label, ::city_label);
    install_hook(ih::nearest_observation, [](double longitude, double latitude, double max_metres) {
        return nearest_observation_code(latitude, longitude, max_metres);
    });
}

void add_layer_store_services(store_services& services) {
    // Package follow-ups: the observation points are the cities that carry observations, so they follow
    // the city list; the forecast points follow their own package; a settings import re-makes the icons.
    services.cities_reload = [] {
        if (earth_state::existing()) load_city_index();
        weather::load_observation_points();
    };
    services.forecast_points_reload = weather::load_forecast_points;
    services.refresh_weather_city_icons = [] {
        weather::remove_city_icons();
        weather::create_city_icons();
    };
}
