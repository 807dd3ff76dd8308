/*
 * Provides the clear-sky node and the per-row latitude and sun-normal helpers.
 */
#include "engine/span_row.h"

#include <cmath>

#include "engine/level_sector.h"

constinit const clear_sky_lookup clear_sky_node;

static_assert(fine_rows == frame_rows * fine_rows_per_frame_row);

float fine_row_latitude(int y) {
    // Row 0 gives π/2; the step is taken in double before narrowing.
    return half_pi_f - static_cast<float>(y * (static_cast<double>(pi_f) / fine_rows));
}

float3 row_sun_normal(float latitude, float3 sun) {
    float c = std::cos(latitude), s = std::sin(latitude);
    return {-c * sun.x, -s * sun.y, -c * sun.z};
}
