// Every call the store makes upwards, into the engine, the data layers or the shell. Each hook has a harmless
// default so the store builds and is tested on its own; the application's wiring installs the real ones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/camera_values.h"

class splash_window;

// Connection monitor: the state texts in the view, pending tiles going out once connected, and the mode the
// engine was started in (0 application, 1 screen saver, 2 preview, 3 screen-saver settings, 4 password).
extern std::function<void(const std::string& text, double seconds)> post_status_message_hook;
extern std::function<void()> globe_on_connected_hook;
extern std::function<int()> engine_start_mode_hook;
extern std::function<bool()> presentation_mode_hook;
// Shows the text with two buttons and a check box (its state in and out); true for the first button.
extern std::function<bool(const std::string& text, const std::string& first, const std::string& second,
                          bool& checked)>
    question_dialog_hook;

// HTTP client: asked when a proxy wants credentials and none are stored; fills them and returns true to
// retry. The default (no user interface) declines.
extern std::function<bool(std::string& user, std::string& password)> proxy_credentials_dialog;

// Package follow-ups: what is reloaded after the cities or the forecast points were imported.
extern std::function<void()> cities_reload_hook;
extern std::function<void()> forecast_points_reload_hook;

// Earth data: show the current layer switches on the tool bar.
extern std::function<void()> refresh_layer_buttons_hook;

// User settings: the live camera (nothing while no globe exists), and the weather layer's city icons.
extern std::function<std::optional<camera_values>()> camera_snapshot_hook;
extern std::function<void()> refresh_weather_city_icons_hook;

// Splash status: makes the shell's splash window; the default makes none, so every status only logs.
extern std::function<std::unique_ptr<splash_window>()> make_splash_window;

// Names of the hooks above that still hold their default.
std::vector<std::string> store_hooks_at_default();
