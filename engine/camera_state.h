// Process-wide camera, redraw, sun and overlay state of the globe, shared by the view, the renderer and the
// layers. The UI thread writes all of it; what the pipeline and history threads read while they shade tiles
// and frames (the sun, the manual-sun switch, the overlay bits, the darkness) is atomic or read whole.
#pragma once

#include <atomic>
#include <cmath>

#include "foundation/camera_values.h"
#include "foundation/shared_value.h"

struct float3 {
    float x = 0, y = 0, z = 0;
};

// Camera of the view: rotation about the axis (minus the longitude at the view centre), tilt towards the
// viewer (minus the latitude at the view centre) and altitude in engine units.
extern double camera_rotation;
extern double camera_tilt;
extern double camera_altitude;
extern int zoom_position;
extern double auto_rotation_speed;
extern bool auto_rotating;

extern bool redraw_needed;
extern bool full_redraw_needed;
extern std::atomic<bool> manual_sun;

// Overlay bits burnt into surface tiles.
namespace overlay {
constexpr int cities = 1;
constexpr int sun_shading = 2;
constexpr int fires = 4;
constexpr int country_labels = 0x10;
constexpr int ocean_labels = 0x20;
constexpr int country_borders = 0x100;
constexpr int state_borders = 0x200;
constexpr int plate_borders = 0x400;
constexpr int storm_tracks = 0x10000;
constexpr int icebergs = 0x20000;
}  // namespace overlay
extern std::atomic<int> overlay_flags;

// Unit vector from the globe's centre towards the middle of the night side, in the shading frame.
extern shared_value<float3> sun_direction;

// Brightness of the night side: the settings value shadow_darkness ("shadow_dark") and this single-precision
// copy the compositor reads.
// The pipeline threads read them while shading tiles as the UI thread changes the darkness.
extern std::atomic<float> shadow_darkness_f;
extern std::atomic<float> night_shade_slope;
extern std::atomic<float> night_shade_base;

constexpr float auto_rotation_limit = 0.15707964f;
constexpr float altitude_range = 1599.4f;
constexpr double minimum_altitude = static_cast<double>(static_cast<float>(lowest_altitude));
constexpr double maximum_altitude = highest_altitude;
constexpr double default_altitude = camera_values{}.altitude;
constexpr double tilt_limit = 1.5707963267948966 - 0.01;

// Single-precision angle constants the renderer's tables are built from.
constexpr float pi_f = 3.14159265358979f;
constexpr float two_pi_f = 6.28318530717959f;
constexpr float half_pi_f = 1.57079632679490f;
constexpr float deg_to_rad_f = 0.0174532925199433f;
constexpr float rad_to_deg_f = 57.2957795130823f;

// Brings camera values from settings, favourites or a fly-to into their ranges; a value that is not
// finite takes its default, so the renderer never indexes its row tables with garbage.
camera_values clamp_camera(double rotation, double tilt, double altitude);

// Applies clamp_camera to the camera globals.
void sanitize_camera();

// The rotation as a fraction of a turn in [0, 1]: 1 - rotation / 2pi inside (0, 2pi), 0 for rotation 0.
double rotation_in_turns(double rotation);
