// Anchored placement of floating panels and legends over the globe view: a corner or centre by flags, plus
// an offset.
#pragma once

namespace anchor_flag {
constexpr int left = 1;
constexpr int right = 2;  // both left and right: centred
constexpr int top = 16;
constexpr int bottom = 32;  // both top and bottom: middle
}  // namespace anchor_flag

struct anchor {
    int flags = 0;
    int offset_x = 0;
    int offset_y = 0;

    // Top-left corner of a box of box_w x box_h inside a container of container_w x container_h.
    void place(int container_w, int container_h, int box_w, int box_h, int& x, int& y) const;
};

inline int anchor_flags(int a, int b) {
    return a | b;
}
inline int has_anchor_flag(int a, int b) {
    return a & b;
}
