/*
 * Checks the math helpers against hand-computed values, comparing exactly where the arithmetic is
 * exact in double and within a tolerance where sines and floats enter. expect_near compares the
 * float components of an fvec3 within 1e-6.
 */
#include "foundation/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expect_near(const fvec3& got, float x, float y, float z) {
    EXPECT_NEAR(got.x, x, 1e-6);
    EXPECT_NEAR(got.y, y, 1e-6);
    EXPECT_NEAR(got.z, z, 1e-6);
}

TEST(math_constants, values) {
    EXPECT_DOUBLE_EQ(half_pi, M_PI / 2);
    EXPECT_DOUBLE_EQ(two_pi, 2 * M_PI);
    EXPECT_DOUBLE_EQ(degrees_per_radian, 57.29577951308232);
    EXPECT_DOUBLE_EQ(radians_per_degree, 0.017453292519943295);
    // 2^-52 is the gap between 1.0 and the next double.
    EXPECT_EQ(vec3::epsilon, std::ldexp(1.0, -52));
}

TEST(vec3, products_and_sums) {
    vec3 a(1, 0, 0), b(0, 1, 0);
    EXPECT_EQ(a.cross(b), vec3(0, 0, 1));
    EXPECT_EQ(b.cross(a), vec3(0, 0, -1));
    vec3 p(1, 2, 3), q(4, -5, 6);
    // 1*4 + 2*(-5) + 3*6 = 12, and operator* between two vectors gives the same dot product.
    EXPECT_EQ(p.dot(q), 12.0);
    EXPECT_EQ(p * q, 12.0);
    EXPECT_EQ(p + q, vec3(5, -3, 9));
    EXPECT_EQ(vec3_add(p, q), p + q);
    EXPECT_EQ(p - q, vec3(-3, 7, -3));
    EXPECT_EQ(vec3_sub(p, q), p - q);
    EXPECT_EQ(p * 2.0, vec3(2, 4, 6));
    EXPECT_EQ(vec3_scale(2.0, p), p * 2.0);
    EXPECT_EQ(p.negate(), vec3(-1, -2, -3));
    EXPECT_EQ(vec3(3, 0, 4).length(), 5.0);
}

TEST(vec3, normalizing) {
    vec3 v(3, 0, 4);
    // normalize scales in place and returns the reciprocal of the old length, 1/5.
    EXPECT_DOUBLE_EQ(v.normalize(), 0.2);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.z, 0.8);

    struct {
        vec3 in;
        vec3 out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6, 0, 0.8}},
        {{0, -2, 0}, {0, -1, 0}},
        // Squares underflow to zero: treated as the zero vector rather than divided by zero.
        {{1e-170, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        vec3 n = c.in.normalized();
        EXPECT_DOUBLE_EQ(n.x, c.out.x);
        EXPECT_DOUBLE_EQ(n.y, c.out.y);
        EXPECT_DOUBLE_EQ(n.z, c.out.z);
    }
}

TEST(lat_lon, keeps_the_order_given) {
    // The constructor stores its arguments in the order given, first then second, with no swap by
    // value range.
    lat_lon p(-122.5, 37.75);
    EXPECT_EQ(p.first, -122.5);
    EXPECT_EQ(p.second, 37.75);
}

TEST(bounds, normalize_swaps_inverted_pairs) {
    bounds b(10, 20, -10, -20);
    b.normalize();
    EXPECT_EQ(b.min_x(), -10);
    EXPECT_EQ(b.min_y(), -20);
    EXPECT_EQ(b.max_x(), 10);
    EXPECT_EQ(b.max_y(), 20);
    // Each axis is swapped on its own; here only y is inverted.
    bounds half(-5, 30, 5, 10);
    half.normalize();
    EXPECT_EQ(half.min_x(), -5);
    EXPECT_EQ(half.max_x(), 5);
    EXPECT_EQ(half.min_y(), 10);
    EXPECT_EQ(half.max_y(), 30);
}

TEST(quaternion, identity_and_quarter_turn) {
    matrix4 id = quaternion_to_matrix({0, 0, 0, 1});
    // The identity matrix has ones at indices 0, 5, 10 and 15, where i % 5 is zero.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    const float s = static_cast<float>(std::sin(M_PI / 4)), c = static_cast<float>(std::cos(M_PI / 4));
    // A unit quaternion for a 90-degree turn about z, built from sin and cos of 45 degrees: x goes
    // to y, y goes to minus x, and z is unchanged.
    quaternion quarter{0, 0, s, c};
    expect_near(matrix_transform(quaternion_to_matrix(quarter), vec3(1, 0, 0)), 0, 1, 0);
    expect_near(quaternion_rotate(quarter, vec3(0, 1, 0)), -1, 0, 0);
    expect_near(quaternion_rotate(quarter, vec3(0, 0, 2)), 0, 0, 2);
}

TEST(matrix_transform, adds_the_translation) {
    matrix4 m = quaternion_to_matrix({0, 0, 0, 1});
    // Indices 12 to 14 hold the translation, which is added to the rotated point (1, 1, 1).
    m.m[12] = 1;
    m.m[13] = 2;
    m.m[14] = 3;
    expect_near(matrix_transform(m, vec3(1, 1, 1)), 2, 3, 4);
}

TEST(abs_value, doubles_and_ints) {
    EXPECT_EQ(abs_value(-2.5), 2.5);
    EXPECT_EQ(abs_value(-0.0), 0.0);
    EXPECT_EQ(abs_value(-7), 7);
    EXPECT_EQ(abs_value(7), 7);
    // The most negative int is expected to give the largest int rather than overflow.
    EXPECT_EQ(abs_value(std::numeric_limits<int>::min()), std::numeric_limits<int>::max());
}

TEST(point_list, push_point_appends_in_order) {
    point_list list;
    list.push_point(1, 2);
    list.push_point(-3, 4);
    ASSERT_EQ(list.points().size(), 2u);
    EXPECT_EQ(list.points()[1], point(-3, 4));
}

}  // namespace
