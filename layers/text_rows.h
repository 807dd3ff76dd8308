// The room a line of text has in a window drawn from fixed text boxes: from its own left edge up to the next
// text of its row, so that a line longer than its nominal box still shows whole where nothing follows it,
// and is cut before it reaches a neighbour.
#pragma once

#include <vector>

#include "foundation/geometry.h"

// The right edge of the box's room among the boxes: `gap` pixels before the nearest left edge, right of the
// box's own, of a box sharing one of its rows, or before `edge` when that comes first; never left of the
// box's own left edge.
int row_room(const std::vector<rect>& boxes, const rect& box, int edge, int gap = 3);
