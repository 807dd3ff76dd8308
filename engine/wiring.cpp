#include "engine/wiring.h"

#include "engine/camera_state.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_mode.h"
#include "engine/globe.h"
#include "engine/hooks.h"
#include "engine/view_sprite_controls.h"
#include "foundation/db/no_room.h"
#include "foundation/hook_registry.h"
#include "imaging/map_icons.h"
#include "imaging/tool_bar.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"
#include "store/hooks.h"

namespace {

std::optional<camera_values> live_camera() {
    if (!earth_state::existing()) return std::nullopt;
    return camera_values{camera_rotation, camera_tilt, camera_altitude, auto_rotation_speed};
}

// The buttons of the view's tool bar, when a view with its controls exists.
void sync_tool_bar() {
    if (auto* controls = dynamic_cast<view_sprite_controls*>(&current_controls()))
        controls->tools().sync_buttons();
}

}  // namespace

void wire_engine() {
    // Connection monitor.
    install_hook(post_status_message_hook, post_status_message);
    install_hook(globe_on_connected_hook, [] { globe_on_connected(false); });
    install_hook(engine_start_mode_hook, [] { return engine_start_mode; });
    install_hook(presentation_mode_hook, [] { return presentation_mode; });
    // The user-settings file. (What follows a city package is the layers': the city index and with it the
    // observation points.)
    install_hook(camera_snapshot_hook, live_camera);
    // A database reset changes the layer switches under the tool bar's buttons; the minute clock renews the
    // local times on the map icons.
    install_hook(refresh_layer_buttons_hook, sync_tool_bar);
    install_hook(engine_hooks::rebuild_map_icons, [] { ::rebuild_map_icons(); });
    // Web links stay closed in kiosk mode, which the settings hold.
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // A full disk is told to the user once, whichever write met it first.
    db::set_no_room_handler(tell_no_room);
}
