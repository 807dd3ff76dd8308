/*
 * Defines the store's replaceable callbacks, each starting at a default that does nothing or
 * answers 0, false, no value or a null pointer. With these defaults the store code runs without
 * any window: dialogs count as declined, no camera or splash window exists, and reloads and
 * refreshes are skipped. The application assigns its own handlers to these globals.
 * store_hooks_at_default hands each hook with its default to note_default and returns the list
 * that collects.
 */
#include "store/hooks.h"

#include "foundation/hook_default.h"
#include "store/splash_status.h"

namespace {

void no_status_message(const std::string&, double) {}
int normal_mode() {
    return 0;
}
bool not_presenting() {
    return false;
}
// The bool out-parameter is left as the caller set it; false counts as declining the question.
bool no_question_dialog(const std::string&, const std::string&, const std::string&, bool&) {
    return false;
}
// Leaves both credential strings untouched and answers false, as if the dialog were cancelled.
bool no_proxy_dialog(std::string&, std::string&) {
    return false;
}
void no_forecast_points() {}
void no_layer_buttons() {}
void no_city_icons() {}
void no_cities_reload() {}
void no_globe() {}
std::optional<camera_values> no_camera() {
    return std::nullopt;
}
// A null window means there is no splash to show.
std::unique_ptr<splash_window> no_splash_window() {
    return nullptr;
}

}  // namespace

std::function<void(const std::string&, double)> post_status_message_hook = no_status_message;
std::function<void()> globe_on_connected_hook = no_globe;
std::function<int()> engine_start_mode_hook = normal_mode;
std::function<bool()> presentation_mode_hook = not_presenting;
std::function<bool(const std::string&, const std::string&, const std::string&, bool&)> question_dialog_hook =
    no_question_dialog;
std::function<bool(std::string&, std::string&)> proxy_credentials_dialog = no_proxy_dialog;
std::function<void()> cities_reload_hook = no_cities_reload;
std::function<void()> forecast_points_reload_hook = no_forecast_points;
std::function<void()> refresh_layer_buttons_hook = no_layer_buttons;
std::function<std::optional<camera_values>()> camera_snapshot_hook = no_camera;
std::function<void()> refresh_weather_city_icons_hook = no_city_icons;
std::function<std::unique_ptr<splash_window>()> make_splash_window = no_splash_window;

// A hook added above must also be listed here, or this list can never name it.
std::vector<std::string> store_hooks_at_default() {
    std::vector<std::string> out;
    note_default(out, "post_status_message_hook", post_status_message_hook, no_status_message);
    note_default(out, "globe_on_connected_hook", globe_on_connected_hook, no_globe);
    note_default(out, "engine_start_mode_hook", engine_start_mode_hook, normal_mode);
    note_default(out, "presentation_mode_hook", presentation_mode_hook, not_presenting);
    note_default(out, "question_dialog_hook", question_dialog_hook, no_question_dialog);
    note_default(out, "proxy_credentials_dialog", proxy_credentials_dialog, no_proxy_dialog);
    note_default(out, "cities_reload_hook", cities_reload_hook, no_cities_reload);
    note_default(out, "forecast_points_reload_hook", forecast_points_reload_hook, no_forecast_points);
    note_default(out, "refresh_layer_buttons_hook", refresh_layer_buttons_hook, no_layer_buttons);
    note_default(out, "camera_snapshot_hook", camera_snapshot_hook, no_camera);
    note_default(out, "refresh_weather_city_icons_hook", refresh_weather_city_icons_hook, no_city_icons);
    note_default(out, "make_splash_window", make_splash_window, no_splash_window);
    return out;
}
