// Keeps every hook the store calls upwards for the life of a test.
#pragma once

#include "foundation/tests/kept_values.h"
#include "store/hooks.h"

class store_hooks_kept : public kept_values {
  public:
    store_hooks_kept() {
        keep(post_status_message_hook, globe_on_connected_hook, engine_start_mode_hook,
             presentation_mode_hook, question_dialog_hook, proxy_credentials_dialog, cities_reload_hook,
             forecast_points_reload_hook, refresh_layer_buttons_hook, camera_snapshot_hook,
             refresh_weather_city_icons_hook, make_splash_window);
    }
};
