// The globe's camera as one value: what the settings, the favourite views and the user-settings file carry
// and what the engine clamps before it renders.
#pragma once

// The altitudes the view keeps the camera between, in engine units: what a settings file may give a view.
// The view itself holds the lower one in single precision (minimum_altitude), a hair above it.
inline constexpr double lowest_altitude = 0.6;
inline constexpr double highest_altitude = 1600;

struct camera_values {
    double rotation = 0;        // radians about the axis, minus the longitude at the view centre
    double tilt = 0;            // radians towards the viewer, minus the latitude at the view centre
    double altitude = 700;      // engine units
    double rotation_speed = 0;  // radians per animation tick
};
