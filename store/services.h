// The services the store calls upwards, into the engine, the data layers and the shell: one struct, given
// whole by the application's wiring at start-up. Until then the standalone services answer as if no globe,
// no layer and no window existed, so the store builds and is tested on its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/camera_values.h"
#include "foundation/service_holder.h"

class splash_window;

struct store_services {
    // Connection monitor: the state texts in the view, pending tiles going out once connected, and the mode
    // the engine was started in (0 application, 1 screen saver, 2 preview, 3 screen-saver settings,
    // 4 password).
    std::function<void(const std::string& text, double seconds)> post_status_message;
    std::function<void()> globe_on_connected;
    std::function<int()> engine_start_mode;
    std::function<bool()> presentation_mode;
    // Shows the text with two buttons and a check box (its state in and out); true for the first button.
    std::function<bool(const std::string& text, const std::string& first, const std::string& second,
                       bool& checked)>
        question_dialog;

    // HTTP client: asked when a proxy wants credentials and none are stored; fills them and returns true to
    // retry.
    std::function<bool(std::string& user, std::string& password)> proxy_credentials_dialog;

    // Package follow-ups: what is reloaded after the cities or the forecast points were imported.
    std::function<void()> cities_reload;
    std::function<void()> forecast_points_reload;

    // Earth data: show the current layer switches on the tool bar.
    std::function<void()> refresh_layer_buttons;

    // User settings: the live camera (nothing while no globe exists), and the weather layer's city icons.
    std::function<std::optional<camera_values>()> camera_snapshot;
    std::function<void()> refresh_weather_city_icons;
    // User settings: the user's webcams, cities and favourite views were replaced in the database (an import,
    // or their return after a database reset); the open windows that list them read them again.
    std::function<void()> user_rows_replaced;

    // Splash status: makes the shell's splash window; null makes none, so every status only logs.
    std::function<std::unique_ptr<splash_window>()> make_splash_window;

    template <class F>
    void each(F&& f) const {
        f("post_status_message", post_status_message);
        f("globe_on_connected", globe_on_connected);
        f("engine_start_mode", engine_start_mode);
        f("presentation_mode", presentation_mode);
        f("question_dialog", question_dialog);
        f("proxy_credentials_dialog", proxy_credentials_dialog);
        f("cities_reload", cities_reload);
        f("forecast_points_reload", forecast_points_reload);
        f("refresh_layer_buttons", refresh_layer_buttons);
        f("camera_snapshot", camera_snapshot);
        f("refresh_weather_city_icons", refresh_weather_city_icons);
        f("user_rows_replaced", user_rows_replaced);
        f("make_splash_window", make_splash_window);
    }
};

// The standalone services: no status shown, the application mode, no dialog (a question or a proxy log-in
// is declined), nothing to reload or refresh, no camera and no splash window.
store_services standalone_store_services();

service_holder<store_services>& store_services_holder();

// The services in use.
inline const store_services& store_calls() {
    return store_services_holder().get();
}
