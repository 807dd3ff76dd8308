/*
 * Starts from edge and lowers the limit to the left edge of each row-sharing box further right;
 * e.g. left 10, neighbour at 80, gap 3 gives 77.
 */
#include "layers/text_rows.h"

#include <algorithm>

int row_room(const std::vector<rect>& boxes, const rect& box, int edge, int gap) {
    int next = edge;
    for (const rect& other : boxes) {
        const bool same_row = other.top < box.bottom && box.top < other.bottom;
        if (same_row && other.left > box.left) next = std::min(next, other.left);
    }
    return std::max(box.left, next - gap);
}
