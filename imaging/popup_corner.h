// The rule that keeps pop-ups and panels clear of the view's edges: the quadrant of the view a point lies
// in, the corner of a box that faces it, and a box put into the view's corner of that quadrant.
#pragma once

#include "foundation/geometry.h"

struct popup_corner {
    // 0 upper-left, 1 upper-right, 2 lower-left, 3 lower-right; a point on a half line belongs to the
    // upper or left side.
    int quadrant = 0;

    popup_corner(point anchor, point view);

    // The corner of a box of the size that faces the quadrant.
    point offset(point size) const;
    // The top-left corner of a box put into the view's corner of the quadrant, kept the margin away from
    // the top edge in the upper quadrants and from the bottom edge in the lower ones.
    point place(point view, point box, point margin) const;
};
