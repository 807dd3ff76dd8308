#include "engine/wiring.h"

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_mode.h"
#include "engine/globe.h"
#include "engine/grid_labels.h"
#include "engine/hooks.h"
#include "engine/view_sprite_controls.h"
#include "foundation/db/no_room.h"
#include "foundation/hook_registry.h"
#include "imaging/hooks.h"
#include "imaging/map_icons.h"
#include "imaging/tool_bar.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"

namespace {

std::optional<camera_values> live_camera() {
    if (!earth_state::existing()) return std::nullopt;
    return camera_values{camera_rotation, camera_tilt, camera_altitude, auto_rotation_speed};
}

// The projections need a globe; without one nothing projects.
bool vector_on_screen(double angle, double axis_distance, double height, int& px, int& py, double& depth) {
    earth_state* state = earth_state::existing();
    return state && state->the_globe().vector_to_screen(dvec3{angle, axis_distance, height}, px, py, depth);
}

bool latlon_on_screen(double longitude, double latitude, double radius, int& px, int& py, double& depth) {
    return earth_state::existing() && globe_latlon_to_screen(longitude, latitude, radius, px, py, depth);
}

// The buttons of the view's tool bar, when a view with its controls exists.
void sync_tool_bar() {
    if (auto* controls = dynamic_cast<view_sprite_controls*>(&current_controls()))
        controls->tools().sync_buttons();
}

void wire_controls() {
    namespace ih = imaging_hooks;
    install_hook(ih::zoom_position, [] { return ::zoom_position; });
    install_hook(ih::vector_to_screen, vector_on_screen);
    install_hook(ih::latlon_to_screen, latlon_on_screen);
    // The tool bar's zoom slider: kept inside the altitude range like every other camera entry.
    install_hook(ih::set_camera_altitude, [](double altitude) {
        camera_altitude = clamp_camera(camera_rotation, camera_tilt, altitude).altitude;
    });
    install_hook(ih::set_auto_rotation_speed, [](double speed) { ::set_auto_rotation_speed(speed); });
    install_hook(ih::update_zoom_position, [] { altitude_to_zoom_position(); });
    install_hook(ih::set_tool_mode, [](int mode) {
        if (earthcore* core = earthcore::instance()) core->set_tool_mode(mode);
    });
    install_hook(ih::build_grid_labels, [] { ::build_grid_labels(); });
    install_hook(ih::clear_grid_labels, [] { ::clear_grid_labels(); });
    install_hook(ih::request_redraw, [](bool full) { (full ? full_redraw_needed : redraw_needed) = true; });
    install_hook(ih::set_day_night_shading, [](bool on) { ::set_day_night_shading(on); });
    install_hook(ih::set_stars_visible, [](bool on) { ::set_stars_visible(on); });
    install_hook(ih::set_overlay_flag, [](int bit, bool on) { ::set_overlay_flag(bit, on); });
    // The tool bar shows the legend with the layer.
    install_hook(ih::load_clouds, [](double) { ::load_clouds(false); });
    install_hook(ih::unload_clouds, [] { ::unload_clouds(); });
    install_hook(ih::load_sst, [](double) { ::load_sst(false); });
    install_hook(ih::unload_sst, [] { ::unload_sst(); });
}

}  // namespace

void add_engine_store_services(store_services& services) {
    // Connection monitor.
    services.post_status_message = post_status_message;
    services.globe_on_connected = [] { globe_on_connected(false); };
    services.engine_start_mode = [] { return engine_start_mode; };
    services.presentation_mode = [] { return presentation_mode; };
    // The user-settings file. (What follows a city package is the layers': the city index and with it the
    // observation points.)
    services.camera_snapshot = live_camera;
    // A database reset changes the layer switches under the tool bar's buttons.
    services.refresh_layer_buttons = sync_tool_bar;
}

void wire_engine() {
    // Web links stay closed in kiosk mode, which the settings hold.
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // A full disk is told to the user once, whichever write met it first.
    db::set_no_room_handler(tell_no_room);
    // The in-view controls: camera, projections, redraws, display switches and the two animated layers.
    wire_controls();
}
