/*
 * Places a box on each axis from the anchor's flags, then adds the anchor's offset to that axis.
 */
#include "engine/anchor.h"

namespace {

int place_axis(int flags, int low, int high, int container, int box) {
    // Container 100 and box 30 give 35 with both flags, 70 with the high flag alone, and 0
    // otherwise.
    if ((flags & low) && (flags & high)) return (container - box) / 2;
    if (flags & high) return container - box;
    return 0;
}

}  // namespace

void anchor::place(int container_w, int container_h, int box_w, int box_h, int& x, int& y) const {
    x = place_axis(flags, anchor_flag::left, anchor_flag::right, container_w, box_w) + offset_x;
    y = place_axis(flags, anchor_flag::top, anchor_flag::bottom, container_h, box_h) + offset_y;
}
