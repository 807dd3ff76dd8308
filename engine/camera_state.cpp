/*
 * Keeps the camera globals in range and converts the rotation to a fraction of a turn;
 * clamp_camera checks each of the three values on its own, so one value that is not finite leaves
 * the others clamped.
 */
#include "engine/camera_state.h"

#include <algorithm>

double camera_rotation = 0;
double camera_tilt = 0;
double camera_altitude = default_altitude;
int zoom_position = 1;
double auto_rotation_speed = 0;
bool auto_rotating = false;
bool redraw_needed = false;
bool full_redraw_needed = false;
std::atomic<bool> manual_sun = false;
std::atomic<int> overlay_flags = 0;
shared_value<float3> sun_direction;
std::atomic<float> shadow_darkness_f = 0.5f;
// These evaluate to about 1.667 and 0.75, with 0.5 being the starting value of shadow_darkness_f.
std::atomic<float> night_shade_slope = (1 - 0.5f) * 0.5f / 0.15f;
std::atomic<float> night_shade_base = 0.5f + (1 - 0.5f) * 0.5f;

namespace {
constexpr double two_pi = 6.283185307179586;
}

camera_values clamp_camera(double rotation, double tilt, double altitude) {
    camera_values v;
    if (std::isfinite(rotation)) {
        v.rotation = std::fmod(rotation, two_pi);
        if (v.rotation < 0) v.rotation += two_pi;
        // Adding two_pi to a tiny negative remainder can round up to two_pi itself, so that case
        // becomes 0 and the result stays in [0, two_pi).
        if (v.rotation >= two_pi) v.rotation = 0;
    }
    if (std::isfinite(tilt)) v.tilt = std::clamp(tilt, -tilt_limit, tilt_limit);
    if (std::isfinite(altitude)) v.altitude = std::clamp(altitude, minimum_altitude, maximum_altitude);
    return v;
}

void sanitize_camera() {
    camera_values v = clamp_camera(camera_rotation, camera_tilt, camera_altitude);
    camera_rotation = v.rotation;
    camera_tilt = v.tilt;
    camera_altitude = v.altitude;
}

double rotation_in_turns(double rotation) {
    if (!std::isfinite(rotation)) return 0;
    double r = std::fmod(two_pi + rotation, two_pi);
    // Rotation pi gives r = pi and t = -0.5, which becomes 0.5; -pi/2 gives r = 3pi/2 and t =
    // 0.25.
    double t = -r / two_pi;
    while (t < 0)
        t += 1;
    while (t > 1)
        t -= 1;
    return t;
}
