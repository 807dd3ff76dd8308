/*
 * Vector and quaternion arithmetic for the globe: double-precision vectors with length and unit
 * conversion, a float rotation matrix built from a quaternion and applied to a vector, and
 * absolute values that cannot overflow.
 */
#include "foundation/math.h"

#include <cmath>
#include <cstdlib>
#include <limits>

double vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

double vec3::normalize() {
    double factor = 1.0 / length();
    x *= factor;
    y *= factor;
    z *= factor;
    return factor;
}

vec3 vec3::normalized() const {
    double sq = x * x + y * y + z * z;
    // The negated comparison also sends a NaN squared length to the zero vector; (1e-170, 0, 0)
    // squares to below the smallest positive double and so comes back as zero.
    if (!(sq > std::numeric_limits<double>::denorm_min())) return {};
    double len = std::sqrt(sq);
    return {x / len, y / len, z / len};
}

vec3 vec3_add(const vec3& a, const vec3& b) {
    return a + b;
}
vec3 vec3_sub(const vec3& a, const vec3& b) {
    return a - b;
}
vec3 vec3_scale(double s, const vec3& v) {
    return v * s;
}

void bounds::normalize() {
    if (min_x_ > max_x_) std::swap(min_x_, max_x_);
    if (min_y_ > max_y_) std::swap(min_y_, max_y_);
}

matrix4 quaternion_to_matrix(const quaternion& q) {
    // Each product rounded to float, as the matrix is float throughout.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Every element starts at zero, so m[3], m[7], m[11] and the translation m[12..14] stay zero;
    // only the 3x3 rotation and m[15] are filled.
    matrix4 r;
    float* m = r.m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * x * y + 2.0f * z * w;
    m[2] = 2.0f * x * z - 2.0f * y * w;
    m[4] = 2.0f * x * y - 2.0f * z * w;
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * y * z + 2.0f * x * w;
    m[8] = 2.0f * x * z + 2.0f * y * w;
    m[9] = 2.0f * y * z - 2.0f * x * w;
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[15] = 1.0f;
    return r;
}

fvec3 matrix_transform(const matrix4& mat, const vec3& v) {
    const float* m = mat.m;
    // Each float element is promoted to double against the double components and the sum rounded
    // back to float once per axis; the translation column is added, so v is treated as a point.
    return {static_cast<float>(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12]),
            static_cast<float>(m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13]),
            static_cast<float>(m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14])};
}

fvec3 quaternion_rotate(const quaternion& q, const vec3& v) {
    return matrix_transform(quaternion_to_matrix(q), v);
}

double abs_value(double v) {
    return std::fabs(v);
}

// The absolute value of the most negative int does not exist; it is kept as the largest int instead of
// overflowing.
int abs_value(int v) {
    return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(v);
}
