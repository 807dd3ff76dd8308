// The rule that keeps pop-ups and panels clear of the view's edges: the quadrant of the view a point lies
// in, the corner of a box that faces it, a box put into the view's corner of that quadrant, and a box that
// follows the corner it was placed near when the view changes size.
#pragma once

#include <vector>

#include "foundation/geometry.h"

class sprite;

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

// The rectangle the sprites cover relative to `origin`, at least `least`; a sprite with no picture yet
// covers nothing.
rect extent_of(const std::vector<sprite*>& sprites, point origin, const rect& least);

// Where a box covering `extent` relative to `at` lies wholly inside the view: the nearest such place to `at`.
// A view smaller than the box keeps the box's top-left corner, where its title and grip are.
point keep_box_inside(point at, const rect& extent, point view);

// Where a box at `at` goes when the view changes size: it keeps its distance to the view's corner of its
// quadrant. A box wholly inside the old view then stays wholly inside the new one, so that it never leaves
// a view that shrank; one the user left partly outside keeps its grip (relative to `at`) inside.
point follow_view_corner(point at, const rect& extent, const rect& grip, point old_view, point new_view);

// A box's place remembered with the size of the view it was placed in (made there, or dropped by a drag).
// Measured from that place, the box keeps its corner and its distance to it through any number of resizes:
// a tiny view on the way, and the pull that kept the box inside it, leave no trace once the view grows.
class kept_corner {
  public:
    // The box now stands at `at`; an empty view is taken to be the one the next resize starts from.
    void place(point at, point view = {});
    // Where the box goes when the view changes size: follow_view_corner from the remembered place.
    point follow(const rect& extent, const rect& grip, point old_view, point new_view);
    // Where the box goes when it keeps its place and is only pulled as far inside the new view as needed:
    // wholly inside when it was wholly inside its view, else with its grip inside.
    point hold(const rect& extent, const rect& grip, point old_view, point new_view);

  private:
    point at_;
    point view_;
};
