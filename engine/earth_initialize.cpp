#include "engine/earth_initialize.h"

#include <cmath>
#include <functional>
#include <vector>

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/grid_labels.h"
#include "engine/hooks.h"
#include "foundation/log.h"
#include "store/app_settings.h"
#include "store/splash_status.h"

namespace {

// The screen saver turns the globe by about 0.64 degrees a tick when rotating.
constexpr double screen_saver_rotation_speed = 0.011175272672131;

void set_camera() {
    if (presentation_mode) {
        camera_rotation = 0;
        camera_tilt = 0;
        camera_altitude = default_altitude;
        set_auto_rotation_speed(screen_saver_rotating ? screen_saver_rotation_speed : 0);
    } else {
        camera_rotation =
            std::fmod(static_cast<double>(two_pi_f) + camera_theta, static_cast<double>(two_pi_f));
        camera_tilt = camera_phi;
        camera_altitude = camera_fl;
        set_auto_rotation_speed(auto_rotation_delta);
    }
    // Stored values may be anything a damaged or hand-edited database holds.
    sanitize_camera();
}

void set_overlay_bits() {
    log_line("set_overlay(cities)");
    const std::pair<int, bool> bits[] = {
        {overlay::cities, city_lights},
        {overlay::sun_shading, shadows},
        {overlay::country_labels, show_country_overlays},
        {overlay::ocean_labels, show_ocean_overlays},
        {overlay::country_borders, show_country_borders},
        {overlay::state_borders, show_state_borders},
        {overlay::plate_borders, show_plate_borders},
        {overlay::storm_tracks, show_storms},
        {overlay::icebergs, show_icebergs},
        {overlay::fires, show_fires},
    };
    for (auto [bit, on] : bits) {
        if (on)
            overlay_flags |= bit;
        else
            overlay_flags &= ~bit;
    }
}

struct layer_start {
    const bool* shown;
    const char* status;
    std::function<void()> load;
};

void load_layers(const std::vector<layer_start>& layers) {
    for (const layer_start& layer : layers) {
        if (!*layer.shown) continue;
        splash_status(layer.status);
        layer.load();
    }
}

void load_screen_saver_layers() {
    load_layers({
        {&screen_saver_quakes, "Loading Earthquakes...", [] { engine_hooks::load_quakes(0, false); }},
        {&screen_saver_weather, "Loading Weather...", [] { engine_hooks::load_weather(); }},
        {&screen_saver_clouds, "Loading Clouds...",
         [] {
             show_clouds = true;
             load_clouds(true);
         }},
    });
}

void load_switched_on_layers() {
    load_layers({
        {&show_storms, "Loading Storms...", [] { engine_hooks::load_storms(0, false); }},
        {&show_quakes, "Loading Earthquakes...", [] { engine_hooks::load_quakes(0, false); }},
        {&show_weather, "Loading Weather...", [] { engine_hooks::load_weather(); }},
        {&show_clouds, "Loading Clouds...", [] { load_clouds(true); }},
        {&show_sst, "Loading Sea Surface Temperatures...", [] { load_sst(true); }},
        {&show_volcanoes, "Loading Volcanoes...", [] { engine_hooks::load_volcanoes(0); }},
        {&show_webcams, "Loading Webcams...", [] { engine_hooks::load_webcams(0); }},
        {&show_icebergs, "Loading Icebergs...", [] { engine_hooks::load_icebergs(); }},
        {&show_fires, "Loading Fires...", [] { engine_hooks::load_fires(); }},
        {&show_wildfires, "Loading Wildfires...", [] { engine_hooks::load_wildfires(0); }},
        {&show_buoys, "Loading Ocean Buoys...", [] { engine_hooks::load_buoys(0); }},
    });
}

}  // namespace

namespace earth {

void initialize() {
    set_camera();
    set_shadow_darkness(static_cast<float>(shadow_darkness));
    set_overlay_bits();
    altitude_to_zoom_position();
    full_redraw_needed = true;

    log_line("earth::initialize()");
    earth_state::instance();

    splash_status("Loading Cities...");
    load_city_index();
    engine_hooks::load_observation_points();
    engine_hooks::load_forecast_points();
    if (grid_lines) build_grid_labels();

    if (presentation_mode)
        load_screen_saver_layers();
    else
        load_switched_on_layers();
}

}  // namespace earth
