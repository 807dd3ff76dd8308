#include "foundation/julian.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Beyond this many days the calendar fields would no longer fit in an int.
constexpr double julian_limit = 1e10;

double julian_of(const std::tm& t) {
    return julian_day(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

double julian_day(int year_in, int month_in, int day, int hour, int minute, int second) {
    // Doubles throughout: fields from outside must not overflow int arithmetic.
    double year = year_in;
    double month = month_in;
    if (month_in == 1 || month_in == 2) {
        year -= 1;
        month += 12;
    }
    const double a = std::floor(year / 100);
    const double b = 2 - a + std::floor(a / 4);
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + hour / 24.0 +
           minute / 1440.0 + second / 86400.0 + b - 1524.5;
}

void julian_to_date(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& weekday) {
    if (std::isnan(jd)) jd = 0;
    if (jd > julian_limit) jd = julian_limit;
    if (jd < -julian_limit) jd = -julian_limit;

    double z = std::floor(jd + 0.5);
    const double f = jd + 0.5 - z;
    auto seconds = static_cast<std::int64_t>(f * 86400 + 0.5);
    if (seconds >= 86400) {
        // Rounding reached midnight: it belongs to the next day, never to hour 24.
        seconds -= 86400;
        z += 1;
    }
    double a = z;
    if (z >= 2299161) {
        const double alpha = std::floor((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    const double b = a + 1524;
    const double c = std::floor((b - 122.1) / 365.25);
    const double d = std::floor(365.25 * c);
    const double e = std::floor((b - d) / 30.6001);

    day = static_cast<int>(b - d - std::floor(30.6001 * e));
    month = static_cast<int>(e < 14 ? e - 1 : e - 13);
    year = static_cast<int>(month > 2 ? c - 4716 : c - 4715);
    hour = static_cast<int>(seconds / 3600);
    minute = static_cast<int>((seconds / 60) % 60);
    second = static_cast<int>(seconds % 60);
    // The day number of noon-to-noon z + 1 counts from a Monday; keep it 0..6 before the epoch too.
    const auto days = static_cast<std::int64_t>(z) + 1;
    weekday = static_cast<int>(((days % 7) + 7) % 7);
}

double julian_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (!gmtime_r(&now, &utc)) return static_cast<double>(now) / 86400.0 + 2440587.5;
    return julian_of(utc);
}

double julian_local_offset() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    std::tm local{};
    if (!gmtime_r(&now, &utc) || !localtime_r(&now, &local)) return 0;
    return julian_of(local) - julian_of(utc);
}

double julian_utc_to_local(double jd) {
    return jd + julian_local_offset();
}

std::string format_clock_time(double jd, bool with_seconds, bool clock_24) {
    int year, month, day, hour, minute, second, weekday;
    julian_to_date(jd, year, month, day, hour, minute, second, weekday);
    // Formatted without a stream: a rebuild of the city labels writes thousands of clock times.
    char text[32];
    if (clock_24) {
        if (with_seconds)
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
        else
            std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        return text;
    }
    const char* half = hour < 12 ? "am" : "pm";
    const int hour_12 = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    if (with_seconds)
        std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour_12, minute, second, half);
    else
        std::snprintf(text, sizeof text, "%d:%02d %s", hour_12, minute, half);
    return text;
}
