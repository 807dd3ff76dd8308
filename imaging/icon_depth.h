// How depth and the view decide where map icons and place markers are drawn: nearer points get lower sprite
// layers (drawn in front) and larger scales; a point is in the view with both edges included.
#pragma once

#include "foundation/geometry.h"

// trunc((40 - d) / 40 * 10000 + 1000): 11000 at depth 0, 1000 at depth 40.
int layer_for_depth(double depth);
// min(d / 40 * 0.5 + 0.5, 1.0).
float scale_for_depth(double depth);
// 0 <= x <= view width and 0 <= y <= view height (view_size).
bool icon_in_view(point p);
