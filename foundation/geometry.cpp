/*
 * Out-of-line point and rect arithmetic. offset copies the rectangle and applies offset_by, and
 * offset_back subtracts the same shift that offset_by adds.
 */
#include "foundation/geometry.h"

#include <algorithm>

point& point::operator+=(const point& o) {
    x += o.x;
    y += o.y;
    return *this;
}

rect rect::offset(const point& by) const {
    rect r = *this;
    r.offset_by(by);
    return r;
}

void rect::offset_by(const point& by) {
    left += by.x;
    right += by.x;
    top += by.y;
    bottom += by.y;
}

void rect::offset_back(const point& by) {
    left -= by.x;
    right -= by.x;
    top -= by.y;
    bottom -= by.y;
}

point rect::clamp(int x, int y) const {
    // Written without std::clamp so that an inverted rectangle gives a result instead of undefined behaviour.
    x = std::max(left, std::min(x, right));
    y = std::max(top, std::min(y, bottom));
    return {x, y};
}

rect rect::join(const rect& other) const {
    // Each edge is taken on its own, so an empty rectangle still widens the result: joining
    // (0,0,0,0) with (5,5,10,10) gives (0,0,10,10).
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}
