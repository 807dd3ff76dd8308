/*
 * Turns a Julian day into a unit vector pointing away from the sun. The fraction of the UTC day
 * sets the hour angle, and the days since December 21 set a sine-shaped declination. rotate_about
 * applies both as quaternion rotations.
 */
#include "engine/sun_position.h"

#include <chrono>
#include <cmath>

namespace {

constexpr double unix_epoch_jd = 2440587.5;

double julian_of(std::chrono::year_month_day date) {
    return static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count()) + unix_epoch_jd;
}

}  // namespace

float3 rotate_about(float3 axis, float angle, float3 v) {
    float s = std::sin(angle * 0.5f);
    float x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(angle * 0.5f);
    float m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y - z * w), m02 = 2 * (x * z + y * w);
    float m10 = 2 * (x * y + z * w), m11 = 1 - 2 * (x * x + z * z), m12 = 2 * (y * z - x * w);
    float m20 = 2 * (x * z - y * w), m21 = 2 * (y * z + x * w), m22 = 1 - 2 * (x * x + y * y);
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
            m20 * v.x + m21 * v.y + m22 * v.z};
}

float3 sun_direction_at(double jd) {
    using namespace std::chrono;
    // A NaN or infinite day falls back to the epoch, so it never reaches the integer cast below.
    if (!std::isfinite(jd)) jd = unix_epoch_jd;
    double day_number = std::floor(jd - unix_epoch_jd);
    year_month_day date{sys_days{days{static_cast<long long>(day_number)}}};
    year y = date.year();
    double dec21 = julian_of(y / December / 21);
    double jan1 = julian_of(y / January / 1);
    double next_jan1 = julian_of((y + years{1}) / January / 1);
    double midnight = day_number + unix_epoch_jd;

    double f = jd - midnight;
    // Before December 21 the days are counted from the previous December 21, using this year's
    // span: 1 January at midnight gives d = 11.
    double d = jd >= dec21 ? jd - dec21 : jd - jan1 + next_jan1 - dec21;
    float year_angle = static_cast<float>(half_pi_f + two_pi_f * d / (next_jan1 - jan1));
    float hour_angle = static_cast<float>(two_pi_f * f);
    // The declination peaks at 23.45 degrees where d = 0, since sin(π/2) = 1, and it passes
    // through zero a quarter of a year later.
    float declination = 23.45f * pi_f / 180.0f * std::sin(year_angle);

    float3 y_axis{0, 1, 0};
    float3 axis = rotate_about(y_axis, hour_angle, float3{0, 0, -1});
    float3 noon_opposite = rotate_about(y_axis, hour_angle, float3{-1, 0, 0});
    return rotate_about(axis, declination, noon_opposite);
}
