// Julian days from arbitrary doubles and calendar fields: every field stays in range, and clock texts
// are well formed.
#include "foundation/julian.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double jd;
    std::memcpy(&jd, data, sizeof jd);
    int year, month, day, hour, minute, second, weekday;
    julian_to_date(jd, year, month, day, hour, minute, second, weekday);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || weekday < 0 || weekday > 6)
        __builtin_trap();
    // From 1582 on the conversion is exact to the second.
    if (std::isfinite(jd) && jd >= 2299160.5 && jd < 1e8) {
        const double back = julian_day(year, month, day, hour, minute, second);
        if (std::fabs(back - jd) > 0.51 / 86400 + 1e-9 * std::fabs(jd)) __builtin_trap();
    }
    for (int mode = 0; mode < 4; ++mode) {
        const std::string text = format_clock_time(jd, mode & 1, mode & 2);
        if (text.size() < 4 || text.size() > 11) __builtin_trap();
    }
    if (size >= 8 + 24) {
        int fields[6];
        std::memcpy(fields, data + 8, sizeof fields);
        const double any = julian_day(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        julian_to_date(any, year, month, day, hour, minute, second, weekday);
    }
    return 0;
}
