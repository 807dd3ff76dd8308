// The application's preferences: process-wide variables named after their settings keys, seeded from the
// built-in defaults on a database's first start, loaded at start-up and saved at shutdown.
#pragma once

#include "foundation/geometry.h"
#include "store/color4f.h"
#include "store/version.h"

#include <atomic>
#include <string>

// Display and layer switches.
extern bool city_lights, shadows, show_stars, show_nrtime, show_quakes, show_storms, show_webcams,
    show_volcanoes, show_icebergs, show_fires, show_wildfires, show_buoys, show_weather, show_clouds,
    show_coords, show_country_overlays, show_ocean_overlays, show_country_borders, show_state_borders,
    show_plate_borders, show_maglines, show_fractures, show_sst, metric, show_temp, show_time, show_notes,
    full_screen, city_window_open, favorites_window_open, grid_lines, warn_edit_city, warn_delete_city,
    warn_edit_cam, warn_delete_cam, screen_saver_on, screen_saver_lastview, screen_saver_rotating,
    screen_saver_weather, screen_saver_clouds, screen_saver_quakes, screen_saver_storms, warn_vers_update,
    kiosk_mode;

extern int tool_window_state, cloud_frames, sst_frames, animation_step, animation_step_type,
    screen_saver_delay;

// The map style of the base imagery (0 to 2). The tile pipeline and the fetch jobs name base tiles by it on
// their own threads while the map-style command changes it on the UI thread.
extern std::atomic<int> map_style;

extern double shadow_darkness, grid_lat_delta, grid_lon_delta, auto_rotation_delta, camera_phi, camera_theta,
    camera_fl, email_check_time, gmt_offset_days;

extern color4f grid_color;

// The passwords live only here and in the keyring, never in the database.
extern std::string auth_username, auth_password, proxy_username, proxy_password;

extern version last_warn_version, own_version;

extern point tool_window_pos, fcst_window_pos, bobs_window_pos, wcmenu_window_pos, note_window_pos,
    options_window_pos;

// The layout version of the database, kept under the key db_version.
inline constexpr double db_layout_version = 1.1;

// Seeds the settings on a first start, migrates cached image paths of an older layout, and reads every key
// into its variable. A missing key reads as 0; a stored value that is not a usable number reads as the
// variable's built-in default. Never throws and never leaves a transaction open.
void load_app_settings();

// Writes the variables back in one transaction; false (nothing written) on a database error. Never throws.
bool save_app_settings();

// Moves cached images from the former image folder to the current image prefix, all or none.
void migrate_image_paths();

// The image folder of the former database layout, whose cached ids migrate_image_paths moves.
std::string former_image_prefix();

// Puts every variable back to its built-in default, as at program start (tests and the database reset).
void reset_app_settings_variables();
