// Plain value types of the globe's geometry: vectors on the unit sphere, geographic pairs and extents, the
// float quaternion that turns the sun, and a few constants.
#pragma once

#include <vector>

#include "foundation/geometry.h"

inline constexpr double half_pi = 1.5707963267948966;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double degrees_per_radian = 180 / 3.141592653589793;
inline constexpr double radians_per_degree = 3.141592653589793 / 180;

struct vec3 {
    double x = 0;
    double y = 0;
    double z = 0;

    // The tolerance the surface and way-point code compare against: 2^-52.
    static constexpr double epsilon = 2.220446049250313e-16;

    vec3() = default;
    vec3(double x_value, double y_value, double z_value) : x(x_value), y(y_value), z(z_value) {}

    double dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    double operator*(const vec3& o) const { return dot(o); }
    vec3 cross(const vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    vec3 negate() const { return {-x, -y, -z}; }
    double length() const;
    // Divides in place by the length and returns the factor 1 / length; the vector must not be zero.
    double normalize();
    // A unit copy, or the zero vector when the squared length is not above the smallest positive double.
    vec3 normalized() const;
    bool operator==(const vec3& o) const = default;
};

vec3 vec3_add(const vec3& a, const vec3& b);
vec3 vec3_sub(const vec3& a, const vec3& b);
vec3 vec3_scale(double s, const vec3& v);

// A pair of doubles in the order given; a geographic position holds the longitude first, then the latitude.
struct lat_lon {
    double first = 0;
    double second = 0;

    lat_lon() = default;
    lat_lon(double a, double b) : first(a), second(b) {}
    bool operator==(const lat_lon& o) const = default;
};

// A rectangle of doubles; in tile and overlay code x is longitude and y latitude (west, south, east, north).
class bounds {
  public:
    bounds() = default;
    bounds(double min_x, double min_y, double max_x, double max_y)
        : min_x_(min_x), min_y_(min_y), max_x_(max_x), max_y_(max_y) {}

    // Swaps each pair whose minimum is greater than its maximum.
    void normalize();

    double min_x() const { return min_x_; }
    double min_y() const { return min_y_; }
    double max_x() const { return max_x_; }
    double max_y() const { return max_y_; }

  private:
    double min_x_ = 0;
    double min_y_ = 0;
    double max_x_ = 0;
    double max_y_ = 0;
};

struct fvec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// A unit quaternion.
struct quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
};

// Column order: m[0..2] the first column, m[12..14] the translation, m[15] the homogeneous 1.
struct matrix4 {
    float m[16] = {};
};

matrix4 quaternion_to_matrix(const quaternion& q);
fvec3 matrix_transform(const matrix4& m, const vec3& v);
fvec3 quaternion_rotate(const quaternion& q, const vec3& v);

double abs_value(double v);
int abs_value(int v);

// A list of screen points that grows one point at a time.
class point_list {
  public:
    void push_point(int x, int y) { points_.emplace_back(x, y); }
    const std::vector<point>& points() const { return points_; }
    void clear() { points_.clear(); }

  private:
    std::vector<point> points_;
};
