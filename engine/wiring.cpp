#include "engine/wiring.h"

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_mode.h"
#include "engine/globe.h"
#include "engine/view_sprite_controls.h"
#include "foundation/db/no_room.h"
#include "imaging/image_receiver.h"
#include "imaging/map_icons.h"
#include "imaging/tool_bar.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"
#include "store/feed_requests.h"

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

void add_engine_store_services(store_services& services) {
    // Connection monitor.
    services.post_status_message = post_status_message;
    // Back from a lost connection, what was asked for meanwhile and never answered is asked for again: the
    // tiles, the pictures, the feeds, and the history lists and frames of the cloud and sea layers.
    services.globe_on_connected = [] {
        globe_on_connected(false);
        image_receiver::ask_again_unanswered();
        ask_again_unanswered_feeds();
        ask_history_again();
    };
    services.engine_start_mode = [] { return engine_start_mode; };
    services.presentation_mode = [] { return presentation_mode; };
    // The user-settings file. (What follows a city package is the layers': the city index and with it the
    // observation points.)
    services.camera_snapshot = live_camera;
    // The tool bar's buttons show the layer switches as they are now (the view's tick does so too).
    services.refresh_layer_buttons = sync_tool_bar;
}

void wire_engine() {
    // Web links stay closed in kiosk mode, which the settings hold.
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // A full disk is told to the user once, whichever write met it first.
    db::set_no_room_handler(tell_no_room);
}
