/*
 * Checks anchor::place for a 30 by 40 item in a 100 by 200 area: right and bottom give 70 and 160,
 * both sides centre at 35 and 80, and offsets add.
 */
#include "engine/anchor.h"

#include <gtest/gtest.h>

namespace {

TEST(anchor, placement_by_flags) {
    struct place_case {
        int flags, ox, oy, x, y;
    };
    namespace f = anchor_flag;
    const place_case cases[] = {
        {0, 0, 0, 0, 0},
        {f::left | f::top, 3, 4, 3, 4},
        {f::right | f::bottom, 0, 0, 70, 160},
        {f::left | f::right | f::top | f::bottom, 0, 0, 35, 80},
        {f::left | f::bottom, 0, -5, 0, 155},
        {f::right, 1, 1, 71, 1},
    };
    for (const auto& c : cases) {
        anchor a{c.flags, c.ox, c.oy};
        // Seeding with -1 makes the all-zero case fail unless place writes both outputs.
        int x = -1, y = -1;
        a.place(100, 200, 30, 40, x, y);
        EXPECT_EQ(x, c.x) << c.flags;
        EXPECT_EQ(y, c.y) << c.flags;
    }
    int x, y;
    // (10 − 13) / 2 = −1.5 becomes −1.
    anchor{anchor_flags(f::left, f::right), 0, 0}.place(10, 10, 13, 0, x, y);
    EXPECT_EQ(x, -1);  // truncating towards zero
    EXPECT_EQ(has_anchor_flag(f::left | f::bottom, f::bottom), f::bottom);
}

}  // namespace
