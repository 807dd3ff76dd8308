/*
 * Checks geo_index through its results: which cell a latitude and longitude fall in, what insert
 * stores, that positions off the grid are dropped, that remove takes every entry of a code, and
 * that a bad cell count throws.
 */
#include "engine/geo_index.h"

#include <gtest/gtest.h>

namespace {

struct cell_case {
    int cells;
    double lat, lon;
    int expected;
};

// With 64 cells the expected values fit four rows of 16, counted from the north and from longitude
// -180: latitude 0, longitude 0 gives row 2, column 8, so 2*16+8 = 40. Latitude 90 is placed, but
// -90 and anything past ±90 or ±180 give -1.
TEST(geo_index, cell_of_over_grids_and_edges) {
    const cell_case cases[] = {
        {1, 45, 45, 0},
        {1, -90, 180, 0},
        {4, 10, 10, 3},
        {4, 10, -10, 2},
        {4, -10, 10, 1},
        {4, -10, -10, 0},
        {64, 90, -180, 0},
        {64, 89, 179, 15},
        {64, 0, 0, 40},
        {64, -89.9, 0, 56},
        {64, 45, 0, 24},
        {64, -90, 0, -1},
        {64, 10, 180, 16},  // 180 is the meridian of -180: first
                            // column of its own row
        {64, 10, -180, 16},
        {64, 91, 0, -1},
        {64, 0, 180.5, -1},
        {64, 0, -181, -1},
    };
    for (const auto& c : cases) {
        geo_index index(c.cells);
        EXPECT_EQ(index.cell_of(c.lat, c.lon), c.expected) << c.cells << " " << c.lat << " " << c.lon;
    }
}

TEST(geo_index, insert_stores_code_and_unit_vector) {
    geo_index index(64);
    // Longitude 90 lands in cell 44, and the stored code keeps only its first eight characters.
    EXPECT_EQ(index.insert(0, 90, "ABCDEFGHIJ"), 44);
    const auto& entry = index.cell(44).at(0);
    EXPECT_STREQ(entry.code, "ABCDEFGH");
    EXPECT_NEAR(entry.x, 0, 1e-12);
    EXPECT_NEAR(entry.y, 0, 1e-12);
    EXPECT_NEAR(entry.z, 1, 1e-12);
}

TEST(geo_index, unplaceable_positions_are_not_stored) {
    geo_index index(64);
    EXPECT_EQ(index.insert(-90, 10, "SPOLE"), -1);
    EXPECT_EQ(index.insert(0.0 / 0.0, 10, "NAN"), -1);
    for (int c = 0; c < index.cell_count(); ++c)
        EXPECT_TRUE(index.cell(c).empty());
}

TEST(geo_index, remove_and_clear) {
    geo_index index(4);
    index.insert(1, 1, "A");
    index.insert(1, 2, "B");
    index.insert(1, 3, "A");
    index.insert(-1, -1, "A");
    index.remove("A");
    ASSERT_EQ(index.cell(3).size(), 1u);
    EXPECT_STREQ(index.cell(3)[0].code, "B");
    EXPECT_TRUE(index.cell(0).empty());
    index.clear();
    EXPECT_TRUE(index.cell(3).empty());
}

TEST(geo_index, rejects_bad_cell_counts) {
    EXPECT_THROW(geo_index(6), std::invalid_argument);
}

}  // namespace
