#include "engine/sun_position.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

double julian(int y, unsigned m, unsigned d, double hours) {
    using namespace std::chrono;
    auto days = sys_days(year{y} / month{m} / day{d}).time_since_epoch().count();
    return static_cast<double>(days) + 2440587.5 + hours / 24;
}

constexpr double dec = 23.45 * 3.14159265358979 / 180;

struct sun_case {
    const char* when;
    unsigned month, day;
    int hour;
    float x, y, z;
};

// The middle of the night side: at 00 UTC on the Greenwich meridian, at 06 UTC at 90 W, at 12 UTC at 180,
// tilted north in December and south in June.
const sun_case sun_cases[] = {
    {"21 Dec 00 UTC", 12, 21, 0, float(-std::cos(dec)), float(std::sin(dec)), 0},
    {"21 Dec 06 UTC", 12, 21, 6, 0, float(std::sin(dec)), float(std::cos(dec))},
    {"21 Dec 12 UTC", 12, 21, 12, float(std::cos(dec)), float(std::sin(dec)), 0},
    {"21 Jun 00 UTC", 6, 21, 0, float(-std::cos(dec)), float(-std::sin(dec)), 0},
    {"21 Jun 06 UTC", 6, 21, 6, 0, float(-std::sin(dec)), float(std::cos(dec))},
    {"21 Jun 12 UTC", 6, 21, 12, float(std::cos(dec)), float(-std::sin(dec)), 0},
};

TEST(sun_position, direction_over_solstices_and_hours) {
    for (const auto& c : sun_cases) {
        float3 s = sun_direction_at(julian(2026, c.month, c.day, c.hour));
        // June 21 is not exactly half a year after December 21, so allow a little declination slack.
        EXPECT_NEAR(s.x, c.x, 2e-3) << c.when;
        EXPECT_NEAR(s.y, c.y, 2e-3) << c.when;
        EXPECT_NEAR(s.z, c.z, 2e-3) << c.when;
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, 1e-5) << c.when;
    }
}

TEST(sun_position, december_solstice_is_exact_and_the_day_before_is_just_below) {
    float3 s = sun_direction_at(julian(2026, 12, 21, 0));
    EXPECT_NEAR(s.x, -std::cos(dec), 1e-6);
    EXPECT_NEAR(s.y, std::sin(dec), 1e-6);
    EXPECT_NEAR(s.z, 0, 1e-6);
    float3 before = sun_direction_at(julian(2026, 12, 20, 0));
    EXPECT_LT(before.y, s.y);
    EXPECT_GT(before.y, s.y - 1e-3);
}

TEST(sun_position, rotation_is_right_handed) {
    float3 v = rotate_about(float3{0, 0, 1}, 3.14159265f / 2, float3{1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);
}

}  // namespace
