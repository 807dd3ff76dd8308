#include "engine/wiring.h"

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_mode.h"
#include "engine/globe.h"
#include "engine/grid_labels.h"
#include "foundation/db/no_room.h"
#include "imaging/hooks.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"
#include "store/hooks.h"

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

void wire_controls() {
    namespace ih = imaging_hooks;
    ih::zoom_position = [] { return ::zoom_position; };
    ih::vector_to_screen = vector_on_screen;
    ih::latlon_to_screen = latlon_on_screen;
    // The tool bar's zoom slider: kept inside the altitude range like every other camera entry.
    ih::set_camera_altitude = [](double altitude) {
        camera_altitude = clamp_camera(camera_rotation, camera_tilt, altitude).altitude;
    };
    ih::set_auto_rotation_speed = [](double speed) { ::set_auto_rotation_speed(speed); };
    ih::update_zoom_position = [] { altitude_to_zoom_position(); };
    ih::set_tool_mode = [](int mode) {
        if (earthcore* core = earthcore::instance()) core->set_tool_mode(mode);
    };
    ih::build_grid_labels = [] { ::build_grid_labels(); };
    ih::clear_grid_labels = [] { ::clear_grid_labels(); };
    ih::request_redraw = [](bool full) { (full ? full_redraw_needed : redraw_needed) = true; };
    ih::set_day_night_shading = [](bool on) { ::set_day_night_shading(on); };
    ih::set_stars_visible = [](bool on) { ::set_stars_visible(on); };
    ih::set_overlay_flag = [](int bit, bool on) { ::set_overlay_flag(bit, on); };
    // The tool bar shows the legend with the layer.
    ih::load_clouds = [](double) { ::load_clouds(false); };
    ih::unload_clouds = [] { ::unload_clouds(); };
    ih::load_sst = [](double) { ::load_sst(false); };
    ih::unload_sst = [] { ::unload_sst(); };
}

}  // namespace

void wire_engine() {
    // Connection monitor.
    post_status_message_hook = post_status_message;
    globe_on_connected_hook = [] { globe_on_connected(false); };
    engine_start_mode_hook = [] { return engine_start_mode; };
    presentation_mode_hook = [] { return presentation_mode; };
    // Package follow-ups and the user-settings file.
    cities_reload_hook = [] {
        if (earth_state::existing()) load_city_index();
    };
    camera_snapshot_hook = live_camera;
    // Web links stay closed in kiosk mode, which the settings hold.
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // A full disk is told to the user once, whichever write met it first.
    db::set_no_room_handler(tell_no_room);
    // The in-view controls: camera, projections, redraws, display switches and the two animated layers.
    wire_controls();
}
