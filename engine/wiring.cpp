#include "engine/wiring.h"

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/globe.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"
#include "store/hooks.h"

namespace {

std::optional<camera_values> live_camera() {
    if (!earth_state::existing()) return std::nullopt;
    return camera_values{camera_rotation, camera_tilt, camera_altitude, auto_rotation_speed};
}

}  // namespace

void wire_engine() {
    // Connection monitor.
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
}
