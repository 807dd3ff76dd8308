/*
 * Computes today's sunrise and sunset. fields_of splits the UTC instant into its date and hour,
 * sun_hours_at derives local clock hours from the sun's position, and julian_of turns each hour
 * back into a Julian day on the same UTC date. sun_times first reads the city's place and zone.
 */
#include "layers/sun_times.h"

#include <cmath>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "store/time_zones.h"

namespace {

// The program's own single-precision constants.
constexpr double k = static_cast<float>(3.14159265358979323846 / 180.0);
constexpr double pi = 3.1415927f;
constexpr double two_pi = 6.2831855f;

// Reduces an angle into the range 0 up to 2π: -1 becomes about 5.28.
double normalised(double x) {
    const double r = x / two_pi;
    x = two_pi * (r - std::trunc(r));
    if (x < 0) x += two_pi;
    return x;
}

struct utc_fields {
    int year = 0, month = 0, day = 0, hour = 0;
};

utc_fields fields_of(double julian_utc) {
    utc_fields f;
    int minute = 0, second = 0, weekday = 0;
    julian_to_date(julian_utc, f.year, f.month, f.day, f.hour, minute, second, weekday);
    return f;
}

double julian_of(const utc_fields& f, double hours) {
    const int hour = static_cast<int>(hours);
    // Hours are truncated to hour and minute, and seconds are dropped: 6.755 gives 6:45.
    const int minute = static_cast<int>((hours - hour) * 60);
    return julian_day(f.year, f.month, f.day, hour, minute, 0);
}

}  // namespace

sun_hours sun_hours_at(double latitude, double longitude, double tz, double julian_utc) {
    const utc_fields f = fields_of(julian_utc);
    const int y = f.year, m = f.month;
    // n is a day count from the year, month and day; d adds the UTC hour as a fraction of a day.
    const int n = 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + f.day;
    const double d = n - 730531.5 + f.hour / 24.0;

    const double L = normalised(k * 280.461 + k * 0.9856474 * d);
    const double g = normalised(k * 357.528 + d * (k * 0.9856003));
    const double lambda = normalised(L + k * 1.915 * std::sin(g) + k * 0.02 * std::sin(2 * g));
    const double eps = k * 23.439 - k * 0.0000004 * d;
    const double alpha = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
    const double delta = std::asin(std::sin(eps) * std::sin(lambda));

    double e = L - alpha;
    if (L < pi) e += two_pi;
    // A turns e, as a remainder from a full turn, into hours at 24 per turn.
    const double A = (1 - e / two_pi) * 1440 / 60;

    double c = k * (0.5666666666666667 + 0.52 * 0.5);
    // The constant angle c is added to the declination, with its sign flipped south of the
    // equator.
    if (latitude < 0) c = -c;
    double x = std::tan(k * latitude) * std::tan(delta + c);
    // Values near polar day become 1, so H is π and M is 12, giving the 12-hour half day.
    if (x > 0.99999) x = 1.0;
    // Where the sun never rises the arcsine has no value: the half day is empty and both events fall at
    // the local noon, which the window shows as no time.
    if (x < -1.0) x = -1.0;
    const double H = std::asin(x) + pi / 2.0;
    const double M = H * 12 / pi;

    sun_hours h;
    h.rise = A + (12 - M + tz) - longitude / 15;
    h.set = A + (12 + M + tz) - longitude / 15;
    // Each hour is reduced by 24 once; a negative hour stays negative.
    if (h.rise > 24) h.rise -= 24;
    if (h.set > 24) h.set -= 24;
    return h;
}

void sun_times_at(double latitude, double longitude, double tz, double julian_utc, double& sunrise,
                  double& sunset) {
    const sun_hours h = sun_hours_at(latitude, longitude, tz, julian_utc);
    const utc_fields f = fields_of(julian_utc);
    sunrise = julian_of(f, h.rise);
    sunset = julian_of(f, h.set);
}

void sun_times(const std::string& city_code, double& sunrise, double& sunset) {
    // Both are zeroed first, so every early return leaves them at 0.
    sunrise = sunset = 0;
    if (city_code.empty()) return;
    try {
        db::statement s(db::get_connection());
        s.prepare("select latitude, longitude, zoneid from cities where ccode=?", city_code);
        double latitude = 0, longitude = 0;
        int zone = 0;
        if (!s.fetch(std::tie(latitude, longitude, zone))) return;
        sun_times_at(latitude, longitude, zone_offset(zone), julian_now(), sunrise, sunset);
    } catch (const db::db_error& e) {
        report_error(e.what());
        sunrise = sunset = 0;
    }
}
