/*
 * Checks point arithmetic and rect construction, sizing, moving, clamping and joining against
 * literal values, where a rect is written as left, top, right, bottom.
 */
#include "foundation/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(point, arithmetic) {
    point a(3, 4);
    EXPECT_EQ(a + point(1, -2), point(4, 2));
    EXPECT_EQ(a - point(5, 5), point(-2, -1));
    a += point(10, 20);
    EXPECT_EQ(a, point(13, 24));
    EXPECT_EQ(point(), point(0, 0));
}

TEST(rect, constructors_and_size) {
    EXPECT_EQ(rect(30, 40), rect(0, 0, 30, 40));
    EXPECT_EQ(rect(point(7, 8)), rect(0, 0, 7, 8));
    EXPECT_EQ(rect(), rect(0, 0, 0, 0));
    // Size is right minus left and bottom minus top, so 110 - 10 = 100 and 70 - 20 = 50.
    EXPECT_EQ(rect(10, 20, 110, 70).size(), point(100, 50));
    EXPECT_EQ(rect(10, 20, 110, 70).top_left(), point(10, 20));
}

TEST(rect, offsets) {
    rect r(10, 20, 110, 70);
    // offset returns a moved copy and leaves r as it was; offset_by moves in place and offset_back
    // undoes the same move.
    EXPECT_EQ(r.offset(point(5, -5)), rect(15, 15, 115, 65));
    EXPECT_EQ(r, rect(10, 20, 110, 70));
    r.offset_by(point(1, 2));
    EXPECT_EQ(r, rect(11, 22, 111, 72));
    r.offset_back(point(1, 2));
    EXPECT_EQ(r, rect(10, 20, 110, 70));
}

TEST(rect, clamp_includes_both_ends) {
    rect r(10, 20, 110, 70);
    // Each coordinate is pinned to the rect's edges inclusively, so 200 becomes the right edge 110
    // and 0 becomes the top edge 20.
    EXPECT_EQ(r.clamp(200, 0), point(110, 20));
    EXPECT_EQ(r.clamp(-5, 100), point(10, 70));
    EXPECT_EQ(r.clamp(50, 30), point(50, 30));
    EXPECT_EQ(r.clamp(110, 70), point(110, 70));
}

TEST(rect, join_is_the_smallest_holding_both) {
    EXPECT_EQ(rect(0, 0, 10, 10).join(rect(5, -5, 20, 8)), rect(0, -5, 20, 10));
    EXPECT_EQ(rect(5, -5, 20, 8).join(rect(0, 0, 10, 10)), rect(0, -5, 20, 10));
}

}  // namespace
