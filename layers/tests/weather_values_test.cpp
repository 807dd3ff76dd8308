// Worked values of the weather layer's rules: icon choice, daylight, compass points, unit conversions, and
// the sunrise and sunset times.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/sun_position.h"
#include "foundation/julian.h"
#include "layers/sun_times.h"
#include "layers/weather_values.h"

namespace {

// Each row is checked with no precipitation, by day and by night. Sky codes outside the table's
// known set (0, 13, 14, negative and 35 here) fall back to icon 6 both ways rather than failing.
TEST(weather_icon, sky_decides_by_day_and_night_when_there_is_no_precipitation) {
    const struct {
        int sky, day, night;
    } table[] = {{1, 1, 1},    {2, 1, 13},   {3, 2, 2},    {8, 2, 2},    {4, 2, 14},  {7, 2, 14},
                 {5, 3, 3},    {6, 3, 14},   {33, 3, 14},  {34, 3, 14},  {9, 2, 15},  {10, 4, 15},
                 {26, 4, 15},  {31, 4, 15},  {32, 4, 15},  {11, 4, 4},   {29, 4, 4},  {12, 5, 16},
                 {15, 6, 17},  {16, 6, 17},  {17, 7, 7},   {19, 7, 7},   {20, 8, 8},  {21, 9, 9},
                 {22, 9, 9},   {23, 10, 10}, {24, 11, 11}, {25, 11, 11}, {27, 5, 14}, {28, 5, 14},
                 {30, 12, 12}, {0, 6, 6},    {13, 6, 6},   {14, 6, 6},   {-1, 6, 6},  {35, 6, 6}};
    for (const auto& row : table) {
        EXPECT_EQ(weather_icon_number(row.sky, 0, true), row.day) << "sky " << row.sky;
        EXPECT_EQ(weather_icon_number(row.sky, 0, false), row.night) << "sky " << row.sky;
    }
}

// Every row runs with skies 0, 2 and 30, which alone give different icons (6, 1 or 13, and 12), so
// one answer across all three shows the sky is ignored once precipitation is nonzero. Unknown
// precipitation codes such as 80, 78 and -3 give icon 6.
TEST(weather_icon, any_precipitation_decides_alone_whatever_the_sky) {
    const struct {
        int precip, day, night;
    } table[] = {{1, 18, 18},  {65, 18, 18}, {2, 33, 34},  {3, 33, 34},  {6, 33, 34},  {8, 33, 33},
                 {9, 19, 19},  {66, 19, 19}, {12, 20, 20}, {67, 20, 20}, {15, 32, 32}, {16, 21, 35},
                 {18, 21, 35}, {19, 22, 22}, {70, 22, 22}, {21, 23, 23}, {23, 24, 24}, {24, 25, 25},
                 {26, 26, 26}, {27, 27, 27}, {31, 27, 27}, {28, 28, 28}, {39, 28, 28}, {77, 28, 28},
                 {40, 29, 29}, {73, 29, 29}, {45, 30, 30}, {74, 30, 30}, {47, 31, 31}, {75, 31, 31},
                 {80, 6, 6},   {78, 6, 6},   {-3, 6, 6}};
    for (const auto& row : table)
        for (int sky : {0, 2, 30}) {
            EXPECT_EQ(weather_icon_number(sky, row.precip, true), row.day) << "precip " << row.precip;
            EXPECT_EQ(weather_icon_number(sky, row.precip, false), row.night) << "precip " << row.precip;
        }
}

// sun_direction is a global that these tests overwrite. The fixture copies it when constructed and
// puts it back in TearDown, so later tests see the value they started with.
class daylight : public ::testing::Test {
  protected:
    void TearDown() override { sun_direction = saved_; }
    float3 saved_ = sun_direction;
};

TEST_F(daylight, a_dot_product_on_the_threshold_counts_as_night) {
    // The engine keeps the direction away from the sun; this one puts the sun over longitude 0 on the
    // equator.
    sun_direction = {1, 0, 0};
    const float3 sun = towards_sun();
    // Only x is checked. The place vectors below assume the sun lies along +x, so each dot product
    // equals row.dot.
    EXPECT_FLOAT_EQ(sun.x, 1);
    const struct {
        float dot;
        bool day;
    } table[] = {{1.0f, true}, {-0.19f, true}, {-0.2f, false}, {-0.21f, false}, {-1.0f, false}};
    for (const auto& row : table) {
        // A unit vector in the x-y plane whose x is the wanted dot product. For -0.2, y = sqrt(1 -
        // 0.04) ≈ 0.98.
        const float3 place{row.dot, std::sqrt(1 - row.dot * row.dot), 0};
        EXPECT_EQ(is_daylight(place), row.day) << row.dot;
    }
}

TEST_F(daylight, places_follow_the_real_sun_by_date_and_hour) {
    const struct {
        const char* what;
        double julian;
        float latitude, longitude;
        bool day;
    } table[] = {
        {"equinox noon at Greenwich", julian_day(2008, 3, 20, 12, 0, 0), 0, 0, true},
        {"equinox midnight on the antimeridian", julian_day(2008, 3, 20, 12, 0, 0), 0, 180, false},
        {"equinox morning in Asia", julian_day(2008, 3, 20, 6, 0, 0), 10, 90, true},
        {"equinox night in America", julian_day(2008, 3, 20, 6, 0, 0), 10, -90, false},
        {"June midnight sun at 70 north", julian_day(2008, 6, 21, 0, 0, 0), 70, 0, true},
        {"June midnight at 45 north", julian_day(2008, 6, 21, 0, 0, 0), 45, 0, false},
        {"June noon in the far south", julian_day(2008, 6, 21, 12, 0, 0), -80, 0, false},
    };
    for (const auto& row : table) {
        // Each row sets the real sun for its moment before testing. The fixture restores the
        // global afterwards.
        sun_direction = sun_direction_at(row.julian);
        EXPECT_EQ(is_daylight(place_unit_vector(row.latitude, row.longitude)), row.day) << row.what;
    }
}

// The table pins the integer-degree edges between neighbouring points, for example 10 is n and 11
// is nne, 168 is sse and 169 is s, 349 is nnw and 350 is n. Out-of-range values (-5, 360) wrap
// back to n.
TEST(compass, directions_select_the_sixteen_points) {
    const struct {
        int degrees;
        const char* key;
    } table[] = {{10, "dir:n"},    {11, "dir:nne"},  {33, "dir:nne"},  {34, "dir:ne"},   {56, "dir:ene"},
                 {100, "dir:e"},   {101, "dir:ese"}, {145, "dir:se"},  {168, "dir:sse"}, {169, "dir:s"},
                 {190, "dir:s"},   {213, "dir:ssw"}, {235, "dir:sw"},  {258, "dir:wsw"}, {280, "dir:w"},
                 {303, "dir:wnw"}, {325, "dir:nw"},  {326, "dir:nnw"}, {349, "dir:nnw"}, {350, "dir:n"},
                 {-5, "dir:n"},    {360, "dir:n"},   {0, "dir:n"}};
    for (const auto& row : table)
        EXPECT_STREQ(compass_key(static_cast<std::int16_t>(row.degrees)), row.key) << row.degrees;
}

// Worked values: 20 and 10 degrees become 68 and 50, 1013.25 becomes 29.92, and 16.09 wind speed
// and visibility each become 10. The int casts truncate, so a result even slightly under the
// integer would fail.
TEST(units, imperial_conversions_of_the_worked_values) {
    observation o;
    o.temperature = 20;
    o.dew = 10;
    o.pressure = 1013.25f;
    o.wind_speed = 16.09f;
    o.vis = 16.09f;
    to_imperial(o);
    EXPECT_EQ(static_cast<int>(o.temperature), 68);
    EXPECT_EQ(static_cast<int>(o.dew), 50);
    EXPECT_NEAR(o.pressure, 29.92, 0.005);
    EXPECT_EQ(static_cast<int>(o.wind_speed), 10);
    EXPECT_EQ(static_cast<int>(o.vis), 10);
}

// Both sun-time tests compare the times as the text this helper returns, always with the same two
// flags.
std::string clock(double jd) {
    return format_clock_time(jd, false, true);
}

TEST(sun_times, worked_cases) {
    const struct {
        const char* what;
        double latitude, longitude, tz, julian;
        const char *rise, *set;
    } table[] = {
        {"equator on the March equinox", 0, 0, 0, julian_day(2008, 3, 20, 12, 0, 0), "06:07", "18:07"},
        {"Berlin at midsummer", 52.5, 13.4, 2, julian_day(2008, 6, 21, 12, 0, 0), "04:44", "21:32"},
    };
    for (const auto& row : table) {
        double rise = 0, set = 0;
        // Results come back through the two references, which are zeroed first so a call that
        // writes nothing shows up as 00:00 instead of garbage.
        sun_times_at(row.latitude, row.longitude, row.tz, row.julian, rise, set);
        EXPECT_EQ(clock(rise), row.rise) << row.what;
        EXPECT_EQ(clock(set), row.set) << row.what;
    }
}

// Sunrise and sunset on both solstices of 2008, south and north of the equator, on each place's standard
// time (no daylight saving), rounded to the minute. Source: the NOAA Solar Calculator of the Global
// Monitoring Laboratory, by its published calculation (after Meeus; the sun's centre 0.833 degrees below
// the horizon for its radius and the refraction). The program's low-precision formulas come within two
// minutes of them; the horizon correction taken the wrong way moves both times by 7 to 15 minutes at these
// latitudes.
TEST(sun_times, both_hemispheres_agree_with_the_published_solar_tables) {
    const struct {
        const char* place;
        double latitude, longitude, tz;
        int month;
        const char *rise, *set;
    } table[] = {
        {"Sydney", -33.8688, 151.2093, 10, 6, "07:00", "16:54"},
        {"Sydney", -33.8688, 151.2093, 10, 12, "04:41", "19:06"},
        {"Cape Town", -33.9249, 18.4241, 2, 6, "07:51", "17:45"},
        {"Cape Town", -33.9249, 18.4241, 2, 12, "05:32", "19:57"},
        {"Buenos Aires", -34.6037, -58.3816, -3, 6, "08:00", "17:50"},
        {"Buenos Aires", -34.6037, -58.3816, -3, 12, "05:37", "20:06"},
        {"Ushuaia", -54.8019, -68.3030, -3, 6, "09:59", "17:11"},
        {"Ushuaia", -54.8019, -68.3030, -3, 12, "04:52", "22:12"},
        {"London", 51.5074, -0.1278, 0, 6, "03:43", "20:22"},
        {"London", 51.5074, -0.1278, 0, 12, "08:04", "15:54"},
        {"New York", 40.7128, -74.0060, -5, 6, "04:25", "19:31"},
        {"New York", 40.7128, -74.0060, -5, 12, "07:17", "16:32"},
    };
    // Turns "HH:MM" into decimal hours: "07:51" gives 7 + 51/60 = 7.85.
    const auto hours = [](const char* clock_time) {
        return std::stoi(std::string(clock_time, 2)) + std::stoi(std::string(clock_time + 3, 2)) / 60.0;
    };
    // Three minutes (0.05 h) covers the two-minute agreement plus the table's rounding to the
    // minute. It stays well under the 7 to 15 minute shift a reversed horizon correction would
    // cause.
    constexpr double tolerance = 3.0 / 60;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.place) + (row.month == 6 ? " in June" : " in December"));
        // Every row asks at noon on the 21st of June or December, in the place's standard-time
        // zone.
        const sun_hours h =
            sun_hours_at(row.latitude, row.longitude, row.tz, julian_day(2008, row.month, 21, 12, 0, 0));
        EXPECT_NEAR(h.rise, hours(row.rise), tolerance);
        EXPECT_NEAR(h.set, hours(row.set), tolerance);
    }
}

TEST(sun_times, the_midnight_sun_and_the_polar_night_give_equal_times) {
    const double june = julian_day(2008, 6, 21, 12, 0, 0);
    // At 70 north in June the sun never sets, and both times come out as the same value, about
    // 0.698 h (some 42 minutes), rather than as a separate flag.
    const sun_hours h = sun_hours_at(70, 20, 2, june);
    EXPECT_NEAR(h.rise, 0.698, 0.001);
    EXPECT_NEAR(h.set, 0.698, 0.001);
    double rise = 0, set = 0;
    sun_times_at(70, 20, 2, june, rise, set);
    // Exact equality: the clock-time form of the same call must also give one value for both
    // events.
    EXPECT_EQ(rise, set);
    // Where the sun does not rise at all both events fall together too.
    sun_times_at(80, 20, 2, julian_day(2008, 12, 21, 12, 0, 0), rise, set);
    EXPECT_EQ(rise, set);
    // Polar night must still give a finite number, so formatting it as a clock time has something
    // to work with.
    EXPECT_TRUE(std::isfinite(rise));
}

TEST(sun_times, fifteen_degrees_east_of_the_zone_meridian_move_both_times_an_hour_earlier) {
    const double day = julian_day(2008, 4, 10, 12, 0, 0);
    for (double latitude : {-33.9, 0.0, 48.0}) {
        const sun_hours at_meridian = sun_hours_at(latitude, 0, 1, day);
        const sun_hours east = sun_hours_at(latitude, 15, 1, day);
        // With the zone fixed at 1, moving 15 degrees east shifts both times by exactly one hour
        // at every latitude tried. The 1e-9 tolerance shows longitude enters only as a shift of
        // longitude/15 hours.
        EXPECT_NEAR(at_meridian.rise - east.rise, 1.0, 1e-9) << latitude;
        EXPECT_NEAR(at_meridian.set - east.set, 1.0, 1e-9) << latitude;
    }
}

}  // namespace
