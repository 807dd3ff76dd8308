#include "engine/span_row.h"

#include <cmath>

constinit clear_sky_lookup clear_sky_node;

void span_row::update_sun_normal(float3 sun) {
    float c = std::cos(latitude), s = std::sin(latitude);
    sun_normal = {-c * sun.x, -s * sun.y, -c * sun.z};
}
