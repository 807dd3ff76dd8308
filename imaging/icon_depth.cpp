/*
 * Maps projection depth to a sprite layer and an icon scale, and tests whether a point lies in the
 * view, edges included.
 */
#include "imaging/icon_depth.h"

#include <algorithm>
#include <cmath>

#include "imaging/sprite.h"

int layer_for_depth(double depth) {
    return static_cast<int>(std::trunc((40 - depth) / 40 * 10000 + 1000));
}

float scale_for_depth(double depth) {
    // Depth 20 gives 0.75; depth 40 and beyond is capped at 1.0.
    return static_cast<float>(std::min(depth / 40 * 0.5 + 0.5, 1.0));
}

bool icon_in_view(point p) {
    return p.x >= 0 && p.x <= view_size.x && p.y >= 0 && p.y <= view_size.y;
}
