/*
 * Table-driven checks of the layers' pure value functions: quake frame and range by magnitude and
 * age, volcano range and activity against an activity scale, wildfire visibility and range,
 * iceberg date text and range, and the numbered-placeholder filler used for hover texts. Each case
 * pairs an input with the exact value expected, so the tables double as worked examples of the
 * rules.
 */
#include <gtest/gtest.h>

#include "layers/fire_iceberg_layers.h"
#include "layers/point_items.h"
#include "layers/quake_layer.h"
#include "layers/volcano_layer.h"
#include "layers/wildfire_layer.h"

namespace {

// Frames come in fours: magnitude class times 4 plus age class. Per the table, magnitudes below 2
// are class 0 and each whole magnitude adds one up to 9 (2.0 gives 4, 9.0 gives 32); 12.0 stays at
// class 8 and -1.0 at class 0. The range is 20 below magnitude 2, 70 below 3, 200 below 4 and 1000
// from 4 up.
TEST(quake_classes, frame_and_display_range_by_magnitude_and_age) {
    struct {
        double magnitude;
        float fraction;
        int frame;
        int range;
    } cases[] = {
        {1.9, 0.0f, 0, 20},     {2.0, 0.0f, 4, 70},     {2.99, 0.26f, 5, 70},   {3.0, 0.5f, 9, 200},
        {3.99, 0.51f, 10, 200}, {4.0, 0.75f, 14, 1000}, {4.0, 0.76f, 15, 1000}, {8.99, 0.25f, 28, 1000},
        {9.0, 0.0f, 32, 1000},  {9.0, 1.0f, 35, 1000},  {12.0, 0.6f, 34, 1000}, {-1.0, 0.9f, 3, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magnitude << " at " << c.fraction);
        EXPECT_EQ(quake_icon_frame(static_cast<float>(c.magnitude), c.fraction), c.frame);
        EXPECT_EQ(quake_display_range(c.magnitude), c.range);
    }
}

// The age class rises only past each quarter: 0.25 is still 0 and 0.26 is 1, 0.5 is 1 and 0.51 is
// 2, 0.75 is 2 and 0.76 is 3.
TEST(quake_classes, age_classes_are_quartiles_of_the_feed) {
    // Four rows: fractions 0, 0.25, 0.5, 0.75 give classes 0, 0, 1, 2; one row gives class 0.
    const int expected[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quake_icon_frame(5.5f, static_cast<float>(i) / 4.0f) % 4, expected[i]) << i;
    // A one-row feed gives fraction 0/1 = 0, and magnitude 5.5 is class 4, so the frame is 16.
    EXPECT_EQ(quake_icon_frame(5.5f, 0.0f / 1.0f), 16);
}

// The oldest activity is 10000 days back. Ages 0, 912.5 and 1825 map linearly to 950, 545 and 140,
// and a future date (age -30) is held at 950.
TEST(volcano_ranges, active_dormant_and_future) {
    const double now = 2460000.0;
    const activity_scale scale = make_activity_scale(now - 10000, now);
    struct {
        double age_days;
        int range;
        bool active;
    } cases[] = {
        {0, 950, true},     {1825, 140, true},  {912.5, 545, true},
        {-30, 950, true},   {10000, 20, false},  // the oldest: the exponential term is 0, the clamp raises it
        {1826, 106, false},                      // just past the threshold: 2^(1 - 1826/10000) - 1, times 140
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age_days);
        EXPECT_EQ(volcano_display_range(now - c.age_days, scale), c.range);
        EXPECT_EQ(volcano_is_active(now - c.age_days, scale), c.active);
    }
    // An empty table leaves the oldest at five years back.
    const activity_scale empty = make_activity_scale(now - 1825, now);
    EXPECT_EQ(volcano_display_range(now, empty), 950);
}

// Per the table, a fire updated within five days is shown whatever its containment. One updated
// six or more days ago is shown only while it is under 100 percent contained and started at most
// 12 days back.
TEST(wildfire_rules, shown_by_update_containment_and_start) {
    const double now = 2460000.0;
    struct {
        double updated_days_ago;
        double origin_days_ago;
        int perc;
        bool shown;
    } cases[] = {
        {4, 30, 100, true}, {6, 12, 50, true},  {6, 12.5, 50, false},
        {6, 8, 100, false}, {5, 40, 100, true}, {13, 12, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updated_days_ago << " " << c.origin_days_ago << " " << c.perc);
        wildfire_row row;
        row.updated = now - c.updated_days_ago;
        row.origin = now - c.origin_days_ago;
        row.perc = c.perc;
        EXPECT_EQ(wildfire_shown(row, now), c.shown);
    }
    // The range is 50 plus 0.09 per unit of size, held between 50 and 500: 2500 gives 275, and
    // 100000 gives 500.
    const int sizes[][2] = {{0, 50}, {5000, 500}, {100000, 500}, {2500, 275}, {-100, 50}};
    for (const auto& s : sizes)
        EXPECT_EQ(wildfire_display_range(s[0]), s[1]) << s[0];
}

// Julian day 2454164.5 is the midnight that starts 2007-03-05, and .99 falls late the same day. An
// image link raises the range from 150 to 950.
TEST(iceberg_values, date_text_and_range) {
    EXPECT_EQ(iceberg_date_text(2454164.5), "2007-03-05");
    EXPECT_EQ(iceberg_date_text(2454164.99), "2007-03-05");
    iceberg_row row;
    EXPECT_EQ(iceberg_display_range(row), 150);
    row.image_link = "sb01.jpg";
    EXPECT_EQ(iceberg_display_range(row), 950);
}

// %n% takes the n-th value and %% gives a literal percent sign. A number past the values stays as
// written, and a lone % is kept.
TEST(hover_texts, numbered_placeholders) {
    EXPECT_EQ(fill_placeholders("%1% (%2%)\n%3%", {"a", "b", "c"}), "a (b)\nc");
    EXPECT_EQ(fill_placeholders("%1% (%2%%%)", {"Fire", "45"}), "Fire (45%)");
    EXPECT_EQ(fill_placeholders("%2%-%1%-%3%", {"x", "y"}), "y-x-%3%");
    EXPECT_EQ(fill_placeholders("100% sure %", {}), "100% sure %");
}

}  // namespace
