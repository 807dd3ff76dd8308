/*
 * Checks that clamp_camera wraps rotation into [0, 2π), clamps tilt and altitude to their limits
 * and resets non-finite values. Also checks that rotation_in_turns counts turns the opposite way
 * to rotation.
 */
#include "engine/camera_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double two_pi = 6.283185307179586;

struct clamp_case {
    double rotation, tilt, altitude;
    camera_values expected;
};

TEST(camera_state, clamp_camera_keeps_values_in_range_and_finite) {
    // A rotation of −1 wraps to 2π − 1, and 2π + 1 wraps to 1. NaN or infinity gives rotation 0,
    // tilt 0 and the default altitude.
    const clamp_case cases[] = {
        {1, 0.5, 100, {1, 0.5, 100}},
        {-1, 0, 700, {two_pi - 1, 0, 700}},
        {two_pi + 1, 0, 700, {1, 0, 700}},
        {0, 3, 2000, {0, tilt_limit, maximum_altitude}},
        {0, -3, 0.1, {0, -tilt_limit, minimum_altitude}},
        {nan, nan, nan, {0, 0, default_altitude}},
        {inf, -inf, inf, {0, 0, default_altitude}},
    };
    for (const auto& c : cases) {
        camera_values v = clamp_camera(c.rotation, c.tilt, c.altitude);
        EXPECT_NEAR(v.rotation, c.expected.rotation, 1e-12) << c.rotation;
        EXPECT_NEAR(v.tilt, c.expected.tilt, 1e-12) << c.tilt;
        EXPECT_NEAR(v.altitude, c.expected.altitude, 1e-12) << c.altitude;
        EXPECT_GE(v.rotation, 0);
        EXPECT_LT(v.rotation, two_pi);
    }
}

TEST(camera_state, rotation_in_turns) {
    EXPECT_EQ(rotation_in_turns(0), 0);
    // A quarter turn reads 0.75 and minus a quarter reads 0.25, so the result is 1 − rotation/2π,
    // wrapped into [0, 1).
    EXPECT_NEAR(rotation_in_turns(two_pi / 4), 0.75, 1e-12);
    EXPECT_NEAR(rotation_in_turns(two_pi * 3 / 4), 0.25, 1e-12);
    EXPECT_NEAR(rotation_in_turns(-two_pi / 4), 0.25, 1e-12);
    EXPECT_EQ(rotation_in_turns(nan), 0);
}

}  // namespace
