// The room of a line of text among the boxes of its window: up to the next box of its row, or the edge.
#include <gtest/gtest.h>

#include "layers/text_rows.h"

namespace {

TEST(text_rows, a_line_reaches_to_the_next_text_of_its_row_or_the_edge) {
    const std::vector<rect> boxes = {
        rect(5, 40, 105, 50),    // a long nominal box overlapping the next one
        rect(70, 40, 130, 50),   // the next box of that row
        rect(175, 46, 219, 56),  // a box lower down that still shares rows 46 to 49
        rect(70, 52, 130, 62),   // the row below: shares no row with the first
        rect(0, 70, 44, 80),     // left of nothing
    };
    struct room_case {
        std::size_t box;
        int edge;
        int right;
    };
    for (const room_case& c : {room_case{0, 300, 67}, room_case{1, 300, 172}, room_case{2, 300, 297},
                               room_case{3, 300, 172}, room_case{4, 300, 297}, room_case{4, 2, 0}}) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(row_room(boxes, boxes[c.box], c.edge), c.right);
    }
    // A box whose neighbour begins right after it has no room, never a negative width.
    EXPECT_EQ(row_room({rect(10, 0, 20, 10), rect(11, 0, 30, 10)}, rect(10, 0, 20, 10), 100), 10);
}

}  // namespace
