// The move that takes a box off the rectangles other boxes hold: the shortest that frees it and keeps it
// wholly inside the view, through more than one rectangle; where nothing frees it, the place that covers
// least.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/room_holder.h"

namespace {

TEST(room_holder_test, a_box_moves_the_shortest_way_off_the_taken_rooms_or_stays) {
    const point view{400, 300};
    const struct {
        const char* what;
        rect box;
        std::vector<rect> taken;
        point move;
    } cases[] = {
        {"free already", {10, 10, 110, 60}, {{200, 10, 300, 60}}, {0, 0}},
        {"just below the room it overlaps", {10, 50, 110, 100}, {{0, 0, 150, 60}}, {0, 14}},
        {"past the room below onto the next one, then past that one too",
         {10, 50, 110, 100},
         {{0, 0, 150, 60}, {0, 64, 150, 120}},
         {0, 120 + 4 - 50}},
        {"up when the room below leaves no space under it",
         {10, 240, 110, 290},
         {{0, 250, 150, 300}},
         {0, 250 - 4 - 290}},
        {"nowhere free in the view: unchanged", {0, 0, 400, 300}, {{10, 10, 20, 20}}, {0, 0}},
        {"no free place: where it covers least", {0, 0, 300, 200}, {{0, 0, 400, 150}}, {0, 100}},
        {"a free place far off rather than a near one that still covers",
         {0, 0, 100, 50},
         {{0, 0, 100, 40}, {0, 44, 100, 120}, {104, 0, 400, 120}},
         {0, 124}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(move_clear_of(c.box, c.taken, view), c.move);
    }
}

}  // namespace
