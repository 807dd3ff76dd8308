#include "layers/wiring.h"

#include "engine/earth_state.h"
#include "engine/hooks.h"
#include "engine/tile_address.h"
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
#include "store/hooks.h"

void install_layer_hooks() {
    namespace eh = engine_hooks;
    eh::load_quakes = quake::load_quakes;
    eh::unload_quakes = quake::unload_quakes;
    eh::load_volcanoes = volcano::load_volcanoes;
    eh::unload_volcanoes = volcano::unload_volcanoes;
    eh::load_webcams = webcams::load_webcams;
    eh::unload_webcams = webcams::unload_webcams;
    eh::load_icebergs = iceberg::load_icebergs;
    eh::unload_icebergs = iceberg::unload_icebergs;
    eh::load_fires = fire::load_fires;
    eh::unload_fires = fire::unload_fires;
    eh::load_wildfires = wildfire::load_wildfires;
    eh::unload_wildfires = wildfire::unload_wildfires;
    eh::load_storms = storm::load_storms;
    eh::unload_storms = storm::unload_storms;
    eh::load_buoys = buoy::load_buoys;
    eh::unload_buoys = buoy::unload_buoys;
    eh::make_legend = [](int kind) -> std::unique_ptr<frame_legend> {
        if (kind == tile_kind::clouds) return std::make_unique<cloud_panel>();
        return std::make_unique<sst_panel>();
    };
    eh::webcams_shown = [] { return show_webcams; };
    eh::request_webcam_update = webcams::request_update;
    eh::load_weather = weather::load_weather;
    eh::unload_weather = weather::unload_weather;
    eh::load_observation_points = weather::load_observation_points;
    eh::load_forecast_points = weather::load_forecast_points;
    eh::weather_layer_exists = [] { return the_weather_layer != nullptr; };
    eh::remove_city_icons = weather::remove_city_icons;
    eh::create_city_icons = weather::create_city_icons;
    eh::select_city = [](const std::string& code, const std::array<double, 3>& unit) {
        place_match city;
        std::snprintf(city.code, sizeof city.code, "%s", code.c_str());
        city.x = unit[0];
        city.y = unit[1];
        city.z = unit[2];
        weather::select_city(city);
    };
    eh::city_label = [](const std::string& code, const std::string& observation_code, std::string& text) {
        double latitude = 0, longitude = 0;
        return ::city_label(code, observation_code, text, latitude, longitude);
    };

    namespace ih = imaging_hooks;
    ih::load_quakes = quake::load_quakes;
    ih::unload_quakes = quake::unload_quakes;
    ih::load_webcams = webcams::load_webcams;
    ih::unload_webcams = webcams::unload_webcams;
    ih::load_volcanoes = volcano::load_volcanoes;
    ih::unload_volcanoes = volcano::unload_volcanoes;
    ih::load_icebergs = iceberg::load_icebergs;
    ih::unload_icebergs = iceberg::unload_icebergs;
    ih::load_fires = fire::load_fires;
    ih::unload_fires = fire::unload_fires;
    ih::load_storms = storm::load_storms;
    ih::unload_storms = storm::unload_storms;
    ih::rebuild_storm_icons = storm::rebuild_icons;
    ih::load_buoys = buoy::load_buoys;
    ih::unload_buoys = buoy::unload_buoys;
    ih::refresh_buoy_popup = buoy::refresh_popup;
    ih::load_weather = weather::load_weather;
    ih::unload_weather = weather::unload_weather;
    ih::weather_layer_exists = [] { return the_weather_layer != nullptr; };
    ih::update_city_observation = weather::update_city_observation;
    ih::rebuild_city_window = weather::rebuild_city_window;
    ih::select_city = weather::select_city;
    ih::city_label = ::city_label;
    ih::nearest_observation = [](double longitude, double latitude, double max_metres) {
        return nearest_observation_code(latitude, longitude, max_metres);
    };

    // Package follow-ups: the observation points are the cities that carry observations, so they follow
    // the city list; the forecast points follow their own package; a settings import re-makes the icons.
    cities_reload_hook = [] {
        if (earth_state::existing()) load_city_index();
        weather::load_observation_points();
    };
    forecast_points_reload_hook = weather::load_forecast_points;
    refresh_weather_city_icons_hook = [] {
        weather::remove_city_icons();
        weather::create_city_icons();
    };
}
