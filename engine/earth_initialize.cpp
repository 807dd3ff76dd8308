#include "engine/earth_initialize.h"

#include <cmath>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/grid_labels.h"
#include "foundation/log.h"
#include "imaging/data_layer.h"
#include "imaging/map_icons.h"
#include "imaging/setting_toggle.h"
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

// The switched-on layers in their listed order, each after its line on the splash window; the screen saver
// loads only those its own switches name. A layer switched off that is still loaded (one a database reset
// leaves in place) goes.
void load_layers() {
    for (data_layer* layer : data_layers().layers()) {
        const bool* screen_saver = layer->screen_saver_switch();
        if (presentation_mode ? !(screen_saver && *screen_saver) : !layer->shown()) {
            if (layer->exists()) layer->unload();
            continue;
        }
        splash_status(layer->loading_status());
        layer->load(presentation_mode ? layer_load::screen_saver : layer_load::start_up);
    }
}

// What showed the settings of before a database reset: the overlays burnt into the tiles, the stars, the
// texts of the map icons' labels, and every button and check box.
void show_settings_again(int overlays_before) {
    // City lights are drawn by the compositor, not burnt into the tiles.
    if ((overlays_before ^ overlay_flags) & ~overlay::cities)
        earth_state::instance().the_globe().refresh_imagery(false);
    set_stars_visible(show_stars);
    rebuild_map_icons();
    show_settings_on_toggles();
    redraw_needed = true;
}

}  // namespace

namespace earth {

void initialize() {
    // Run again after a database reset, everything the engine shows follows the settings loaded anew.
    const bool running = earth_state::existing() != nullptr;
    const int overlays_before = overlay_flags;
    set_camera();
    set_shadow_darkness(static_cast<float>(shadow_darkness));
    set_overlay_bits();
    altitude_to_zoom_position();
    full_redraw_needed = true;

    log_line("earth::initialize()");
    earth_state::instance();

    splash_status("Loading Cities...");
    load_city_index();
    for (data_layer* layer : data_layers().layers())
        layer->load_indexes();
    if (grid_lines)
        build_grid_labels();
    else
        clear_grid_labels();

    load_layers();
    if (running) show_settings_again(overlays_before);
}

}  // namespace earth
