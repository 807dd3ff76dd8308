#include "imaging/popup_corner.h"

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
