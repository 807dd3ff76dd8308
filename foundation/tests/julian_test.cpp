/*
 * Tests julian_day and its inverse julian_to_date, plus clock formatting, the current time and the
 * local offset. Dates go in as year, month, day, hour, minute and second, and a day number comes
 * out. The to_date helper gathers the inverse's out-parameters into one comparable struct.
 * Weekdays count from Sunday as 0, as the known cases show.
 */
#include "foundation/julian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

struct date_fields {
    int year, month, day, hour, minute, second, weekday;
    bool operator==(const date_fields&) const = default;
};

std::ostream& operator<<(std::ostream& os, const date_fields& d) {
    return os << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":"
              << d.second << " wd" << d.weekday;
}

date_fields to_date(double jd) {
    date_fields d{};
    julian_to_date(jd, d.year, d.month, d.day, d.hour, d.minute, d.second, d.weekday);
    return d;
}

TEST(julian, known_days) {
    struct known {
        int year, month, day, hour, minute, second;
        double jd;
        int weekday;
    };
    // Day numbers begin at noon, so midnight ends in .5 and 18:00 ends in .25, as the leap-day row
    // shows.
    const std::vector<known> cases = {
        {2000, 1, 1, 12, 0, 0, 2451545.0, 6},    // the J2000 epoch, a Saturday
        {2000, 1, 1, 0, 0, 0, 2451544.5, 6},     //
        {1970, 1, 1, 0, 0, 0, 2440587.5, 4},     // the Unix epoch, a Thursday
        {1582, 10, 15, 0, 0, 0, 2299160.5, 5},   // first Gregorian day, a Friday
        {2024, 2, 29, 18, 0, 0, 2460370.25, 4},  // leap day
        {2000, 2, 29, 0, 0, 0, 2451603.5, 2},    // 2000 is a leap year
        {2100, 3, 1, 0, 0, 0, 2488128.5, 1},     // 2100 is not
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(julian_day(c.year, c.month, c.day, c.hour, c.minute, c.second), c.jd) << c.year;
        EXPECT_EQ(to_date(c.jd),
                  (date_fields{c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekday}));
    }
}

TEST(julian, leap_years_by_day_count) {
    struct year_length {
        int year;
        double days;
    };
    // The gap between 1 January of one year and the next is that year's length. 1900 and 2100 are
    // common years because a century year must divide by 400.
    for (const auto& c :
         std::vector<year_length>{{1900, 365}, {2000, 366}, {2023, 365}, {2024, 366}, {2100, 365}})
        EXPECT_DOUBLE_EQ(julian_day(c.year + 1, 1, 1, 0, 0, 0) - julian_day(c.year, 1, 1, 0, 0, 0), c.days)
            << c.year;
    // Day 29 of February in a common year is 1 March.
    EXPECT_EQ(to_date(julian_day(1900, 2, 29, 0, 0, 0)).month, 3);
}

TEST(julian, exact_inverse_from_1582_on) {
    const double first = julian_day(1582, 10, 15, 0, 0, 0);
    const double last = julian_day(2200, 1, 1, 0, 0, 0);
    int previous_weekday = 4;  // 14 October 1582 (Julian) was a Thursday
    // Walks every day from the first Gregorian day up to 2200 at four times of day, including the
    // last second, and requires an exact round trip; ASSERT stops at the first mismatch.
    for (double jd = first; jd < last; jd += 1) {
        for (int seconds : {0, 1, 43200, 86399}) {
            const date_fields d = to_date(jd + seconds / 86400.0);
            ASSERT_DOUBLE_EQ(julian_day(d.year, d.month, d.day, d.hour, d.minute, d.second),
                             jd + seconds / 86400.0)
                << d;
            ASSERT_EQ(d.hour * 3600 + d.minute * 60 + d.second, seconds);
        }
        const int weekday = to_date(jd).weekday;
        // Weekdays must advance by one modulo 7 across every day, starting from the Thursday
        // before, so the first day must give 5.
        ASSERT_EQ(weekday, (previous_weekday + 1) % 7) << to_date(jd);
        previous_weekday = weekday;
    }
}

TEST(julian, half_second_before_midnight_carries_into_next_day) {
    // to_date rounds to the nearest second: 0.6 s past 23:59:59 carries through day, month and
    // year into a Monday, while 0.4 s stays in the old year.
    const double jd = julian_day(2023, 12, 31, 23, 59, 59) + 0.6 / 86400;
    EXPECT_EQ(to_date(jd), (date_fields{2024, 1, 1, 0, 0, 0, 1}));
    const double just_before = julian_day(2023, 12, 31, 23, 59, 59) + 0.4 / 86400;
    EXPECT_EQ(to_date(just_before), (date_fields{2023, 12, 31, 23, 59, 59, 0}));
}

TEST(julian, out_of_range_values_are_clamped) {
    // For these inputs only the month, day, hour and weekday ranges are checked; the year is not.
    for (double jd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        const date_fields d = to_date(jd);
        EXPECT_TRUE(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31) << jd;
        EXPECT_TRUE(d.hour >= 0 && d.hour <= 23 && d.weekday >= 0 && d.weekday <= 6) << jd;
    }
}

TEST(julian, clock_texts) {
    struct clock_case {
        int hour, minute, second;
        bool with_seconds, clock_24;
        const char* text;
    };
    const std::vector<clock_case> cases = {
        {0, 5, 9, true, false, "12:05:09 am"}, {0, 5, 9, false, true, "00:05"},
        {0, 5, 9, true, true, "00:05:09"},     {13, 7, 0, false, false, "1:07 pm"},
        {12, 0, 0, false, false, "12:00 pm"},  {11, 59, 59, true, false, "11:59:59 am"},
        {23, 59, 59, true, true, "23:59:59"},  {9, 30, 0, false, true, "09:30"},
    };
    for (const auto& c : cases) {
        // The date is fixed so only the time fields matter. The 12-hour form writes hour 0 as 12
        // am and noon as 12 pm, with no leading zero, while the 24-hour form pads the hour to two
        // digits.
        const double jd = julian_day(2020, 6, 1, c.hour, c.minute, c.second);
        EXPECT_EQ(format_clock_time(jd, c.with_seconds, c.clock_24), c.text);
    }
}

TEST(julian, now_matches_the_system_clock) {
    // Unix seconds divided by seconds per day, plus the day number of the Unix epoch; the
    // tolerance is two seconds expressed in days.
    const double expected = static_cast<double>(std::time(nullptr)) / 86400.0 + 2440587.5;
    EXPECT_NEAR(julian_now(), expected, 2.0 / 86400);
}

TEST(julian, local_offset_follows_the_time_zone) {
    const char* saved = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer getenv returned. It is put
    // back, or TZ is removed, after the loop.
    const std::string saved_tz = saved ? saved : "";
    struct zone {
        const char* tz;
        double hours;
    };
    // Neither zone observes daylight saving, so its offset holds at any date; Kolkata checks a
    // half-hour offset, and the offset in days times 24 gives hours.
    for (const auto& z : std::vector<zone>{{"UTC", 0}, {"Asia/Kolkata", 5.5}, {"Pacific/Honolulu", -10}}) {
        setenv("TZ", z.tz, 1);
        tzset();
        EXPECT_NEAR(julian_local_offset() * 24, z.hours, 1e-6) << z.tz;
        EXPECT_NEAR(julian_utc_to_local(2451545.0) - 2451545.0, z.hours / 24, 1e-6) << z.tz;
    }
    if (saved) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
