/*
 * Places pop-ups by the quadrant of the view they lie in, and keeps them inside the view as it
 * changes size. The constructor sets the quadrant by comparing the anchor with the view's halves,
 * and offset and place read it. keep_box_inside clamps a box's extent to a view.
 * follow_view_corner moves a box by the part of the view's size change that faces its quadrant,
 * then clamps it. kept_corner stores the place it was given and that place's view, and starts each
 * resize from them rather than from the last result.
 */
#include "imaging/popup_corner.h"

#include <algorithm>

#include "imaging/sprite.h"

popup_corner::popup_corner(point anchor, point view)
    : quadrant((anchor.x > view.x / 2 ? 1 : 0) + (anchor.y > view.y / 2 ? 2 : 0)) {}

point popup_corner::offset(point size) const {
    switch (quadrant) {
        case 1:
            return {size.x, 0};
        case 2:
            return {0, size.y};
        case 3:
            return size;
        default:
            return {0, 0};
    }
}

point popup_corner::place(point view, point box, point margin) const {
    switch (quadrant) {
        case 1:
            return point(view.x - box.x, 0) + margin;
        case 2:
            return point(0, view.y - box.y) - margin;
        case 3:
            return view - box - margin;
        default:
            return margin;
    }
}

rect extent_of(const std::vector<sprite*>& sprites, point origin, const rect& least) {
    rect extent = least;
    for (const sprite* s : sprites) {
        if (s->size().x <= 0 || s->size().y <= 0) continue;
        extent = extent.join(rect(s->size()).offset(s->position() + s->offset() - origin));
    }
    return extent;
}

point keep_box_inside(point at, const rect& extent, point view) {
    // The min applies the right or bottom limit first, then the max applies the left or top one,
    // so the top-left limit wins when the view is too small. Example: extent left 0, right 200,
    // view 150 wide, at.x 10: min(10, -50) is -50, max(-50, 0) is 0.
    const int x = std::max(std::min(at.x, view.x - extent.right), -extent.left);
    const int y = std::max(std::min(at.y, view.y - extent.bottom), -extent.top);
    return {x, y};
}

namespace {

// The box stood at `at` in the old view and goes to `to`: wholly inside the new view when it was wholly
// inside the old one, else with its grip inside.
point pull_inside(point at, point to, const rect& extent, const rect& grip, point old_view, point new_view) {
    // Clamping leaves `at` unchanged exactly when the box already lay wholly inside the old view.
    const bool was_inside = keep_box_inside(at, extent, old_view) == at;
    return keep_box_inside(to, was_inside ? extent : grip, new_view);
}

}  // namespace

point follow_view_corner(point at, const rect& extent, const rect& grip, point old_view, point new_view) {
    // Only the size change along the quadrant's far sides moves the box. Example: in quadrant 1 a
    // view growing from 800 to 1000 wide moves a box at x 600 to 800, and y stays as it was.
    const point shifted = at + popup_corner(at, old_view).offset(new_view - old_view);
    return pull_inside(at, shifted, extent, grip, old_view, new_view);
}

void kept_corner::place(point at, point view) {
    at_ = at;
    view_ = view;
}

point kept_corner::follow(const rect& extent, const rect& grip, point old_view, point new_view) {
    // A place given without a view adopts the old view of its first resize, and later resizes keep
    // measuring from it.
    if (view_ == point()) view_ = old_view;
    return follow_view_corner(at_, extent, grip, view_, new_view);
}

point kept_corner::hold(const rect& extent, const rect& grip, point old_view, point new_view) {
    if (view_ == point()) view_ = old_view;
    // Unlike follow, the target is the remembered place itself, so the box does not shift with the
    // corner.
    return pull_inside(at_, at_, extent, grip, view_, new_view);
}
