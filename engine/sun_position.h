// Where the sun stands for a given UTC instant: the direction from the globe's centre to the middle of the
// night side, in the globe's shading frame (y along the axis, north up).
#pragma once

#include "engine/camera_state.h"

// Julian day (UTC) -> unit vector pointing away from the sun. Single precision, as the renderer uses it.
float3 sun_direction_at(double julian_day);

// Rotates v right-handedly by angle radians about the unit axis, through the quaternion's matrix.
float3 rotate_about(float3 axis, float angle, float3 v);
