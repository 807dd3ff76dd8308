// The daylight animation's state without its window: the sun leaves the clock while it exists, Update puts
// the sun at the fields' minute, a date or time that does not exist is refused, Start steps it at once and
// then every second by the chosen span, and the closing steps store the step and give the sun back; the
// darkness slider's end values.
#include "mv2_win/daylight_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "foundation/julian.h"
#include "mv2_win/tests/shell_fixture.h"

// The controls as the window shows them, for a failure's message.
void PrintTo(const daylight_controls& c, std::ostream* out) {
    *out << "step " << c.step << " unit " << c.unit << ", " << c.year << "-" << c.month << "-" << c.day << " "
         << c.hour << ":" << c.minute;
}

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

// 2026-03-10 14:37:25 UTC, a Tuesday.
constexpr std::time_t opening = 1773153445;

class daylight_test : public shell_db_test {
  protected:
    void SetUp() override {
        shell_db_test::SetUp();
        saved_tz_ = getenv("TZ") ? getenv("TZ") : "";
        // A zone with an offset and no daylight saving, so that local and UTC differ by a known amount.
        setenv("TZ", "EST5", 1);
        tzset();
        gmt_offset_days = 5.0 / 24;
        daylight_now = [] { return opening; };
        daylight_sun.set_manual = [this](bool on) { manual_.push_back(on); };
        daylight_sun.set_time = [this](double jd, bool redraw) {
            suns_.push_back(jd);
            EXPECT_TRUE(redraw);
        };
    }
    void TearDown() override {
        reset_daylight_sun();
        daylight_now = [] { return std::time(nullptr); };
        if (saved_tz_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_tz_.c_str(), 1);
        tzset();
        shell_db_test::TearDown();
    }

    // The UTC Julian day of a Unix time, to the minute.
    static double utc_minute(std::time_t t) { return static_cast<double>(t - t % 60) / 86400.0 + 2440587.5; }

    std::string saved_tz_;
    std::vector<bool> manual_;
    std::vector<double> suns_;
};

TEST_F(daylight_test, the_window_opens_on_the_local_time_and_update_puts_the_sun_at_that_minute) {
    daylight_animation a;
    EXPECT_EQ(manual_, std::vector<bool>{true});
    const daylight_controls c = a.to_controls();
    EXPECT_EQ(c, (daylight_controls{"1", 2, "2026", "3", "10", "9", "37"}));
    EXPECT_EQ(a.from_controls(c), "");
    a.update_sun();
    ASSERT_EQ(suns_.size(), 1u);
    EXPECT_NEAR(suns_[0], utc_minute(opening), 1e-7);
}

TEST_F(daylight_test, start_steps_the_sun_by_the_span_at_once_and_then_every_second) {
    struct row {
        std::string step;
        int unit;
        std::time_t span;
        daylight_controls after_two;
    };
    for (const row& r : {row{"1", 2, 3600, {"1", 2, "2026", "3", "10", "11", "37"}},
                         row{"2", 0, 14 * 86400, {"2", 0, "2026", "4", "7", "9", "37"}},
                         row{"3", 1, 3 * 86400, {"3", 1, "2026", "3", "16", "9", "37"}},
                         row{"45", 3, 45 * 60, {"45", 3, "2026", "3", "10", "11", "7"}}}) {
        SCOPED_TRACE(r.step + " " + std::to_string(r.unit));
        suns_.clear();
        int shown = 0;
        daylight_animation a([&] { ++shown; });
        daylight_controls c = a.to_controls();
        c.step = r.step;
        c.unit = r.unit;
        ASSERT_EQ(a.from_controls(c), "");
        a.start_stop();
        EXPECT_TRUE(a.animating());
        ASSERT_EQ(suns_.size(), 1u) << "the first step comes at once";
        EXPECT_NEAR(suns_[0], utc_minute(opening + r.span), 1e-7);
        loop_.advance(999ms);
        EXPECT_EQ(suns_.size(), 1u);
        loop_.advance(1ms);
        ASSERT_EQ(suns_.size(), 2u);
        EXPECT_NEAR(suns_[1], utc_minute(opening + 2 * r.span), 1e-7);
        EXPECT_EQ(shown, 2);
        // The fields follow the animation, and Update uses its instant.
        EXPECT_EQ(a.to_controls(), r.after_two);
        EXPECT_EQ(a.from_controls(a.to_controls()), "");
        a.update_sun();
        EXPECT_NEAR(suns_.back(), utc_minute(opening + 2 * r.span), 1e-7);
        a.start_stop();
        loop_.advance(5s);
        EXPECT_EQ(suns_.size(), 3u) << "stopped";
    }
}

// The animation stops at the last step that stays within the years the fields take: its fields never hold
// a date that Start and Update then refuse.
TEST_F(daylight_test, the_animation_stops_before_it_passes_the_last_year_the_fields_take) {
    int shown = 0;
    daylight_animation a([&] { ++shown; });
    daylight_controls c = a.to_controls();
    c.step = "99";
    c.unit = 0;  // weeks: nearly two years a step
    c.year = "2998";
    ASSERT_EQ(a.from_controls(c), "");
    a.start_stop();
    loop_.advance(5s);
    EXPECT_FALSE(a.animating()) << "still stepping at " << a.to_controls().year;
    const daylight_controls last = a.to_controls();
    EXPECT_EQ(last.year, "3000") << "one step taken (to January 3000), the next would pass 3000";
    EXPECT_EQ(a.from_controls(last), "") << "the fields as the animation left them are taken";
    EXPECT_GT(shown, 0) << "the window shows that the animation stopped";
}

TEST_F(daylight_test, closing_stops_the_animation_stores_the_step_and_gives_the_sun_back_to_the_clock) {
    {
        daylight_animation a;
        daylight_controls c = a.to_controls();
        c.step = "2";
        c.unit = 0;
        ASSERT_EQ(a.from_controls(c), "");
        a.start_stop();
        a.close();
        EXPECT_FALSE(a.animating());
        const std::size_t steps = suns_.size();
        loop_.advance(3s);
        EXPECT_EQ(suns_.size(), steps);
        EXPECT_EQ(manual_, (std::vector<bool>{true, false}));
        EXPECT_EQ(animation_step, 2);
        EXPECT_EQ(animation_step_type, 3);
    }
    EXPECT_EQ(manual_, (std::vector<bool>{true, false})) << "closed once";
}

TEST_F(daylight_test, a_bad_step_is_reported_and_not_used) {
    daylight_animation a;
    const daylight_controls good = a.to_controls();
    for (const char* step : {"0", "100", "2x", ""}) {
        SCOPED_TRACE(step);
        daylight_controls c = good;
        c.step = step;
        EXPECT_EQ(a.from_controls(c), "Please enter an integer between 1 and 99.");
        EXPECT_EQ(a.step(), 1);
        EXPECT_EQ(a.when(), opening);
    }
}

// The C library's calendar rolls a day past the month's end or an hour past the day's into a later date;
// the fields must not: such a date is refused and the window keeps the instant it had, so neither Update
// nor Start uses a date the user did not type.
TEST_F(daylight_test, a_date_or_time_that_does_not_exist_is_refused_and_the_instant_kept) {
    constexpr const char* invalid = "Please enter a valid date and time.";
    constexpr const char* out_of_years = "Please enter a date and time between 1970 and 3000.";
    struct row {
        const char *year, *month, *day, *hour, *minute;
        const char* message;   // empty: taken
        std::time_t taken_at;  // the instant when taken
    };
    // Local time is 5 hours behind UTC here.
    const row rows[] = {
        {"2028", "2", "29", "12", "0", "", 1835456400},    // a leap year
        {"2000", "2", "29", "0", "0", "", 951800400},      // divisible by 400: a leap year
        {"2026", "12", "31", "23", "59", "", 1798779540},  // the last minute of a year
        {"1970", "1", "1", "5", "0", "", 36000},           // the first day the fields take
        {"2027", "2", "29", "12", "0", invalid, 0},        // no leap year
        {"2100", "2", "29", "12", "0", invalid, 0},        // divisible by 100 only: no leap year
        {"2026", "2", "31", "12", "0", invalid, 0},        // would roll to 3 March
        {"2026", "4", "31", "12", "0", invalid, 0},        // a month of 30 days
        {"2026", "0", "10", "12", "0", invalid, 0},        // no month 0
        {"2026", "13", "10", "12", "0", invalid, 0},       // no month 13
        {"2026", "3", "0", "12", "0", invalid, 0},         // no day 0
        {"2026", "3", "32", "12", "0", invalid, 0},        // past the month's end
        {"2026", "3", "45", "12", "0", invalid, 0},        // far past it
        {"2026", "3", "10", "24", "0", invalid, 0},        // no hour 24
        {"2026", "3", "10", "30", "0", invalid, 0},        // would roll to the next day
        {"2026", "3", "10", "12", "60", invalid, 0},       // no minute 60
        {"", "3", "10", "12", "0", invalid, 0},            // an empty year
        {"2026", "", "10", "12", "0", invalid, 0},         // an empty month
        {"2026", "3", "", "12", "0", invalid, 0},          // an empty day
        {"2026", "3", "10", "", "0", invalid, 0},          // an empty hour
        {"2026", "3", "10", "12", "", invalid, 0},         // an empty minute
        {"1969", "3", "10", "12", "0", out_of_years, 0},   // before the years the fields take
        {"3001", "3", "10", "12", "0", out_of_years, 0},   // after them
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.year) + "-" + r.month + "-" + r.day + " " + r.hour + ":" + r.minute);
        suns_.clear();
        daylight_animation a;
        const daylight_controls before = a.to_controls();
        daylight_controls typed = before;
        typed.year = r.year;
        typed.month = r.month;
        typed.day = r.day;
        typed.hour = r.hour;
        typed.minute = r.minute;
        EXPECT_EQ(a.from_controls(typed), r.message);
        a.update_sun();
        ASSERT_EQ(suns_.size(), 1u);
        if (*r.message) {
            EXPECT_EQ(a.when(), opening);
            EXPECT_EQ(a.to_controls(), before) << "the fields show the instant kept";
            EXPECT_NEAR(suns_[0], utc_minute(opening), 1e-7) << "Update keeps the sun where it was";
        } else {
            EXPECT_EQ(a.when(), r.taken_at);
            EXPECT_EQ(a.to_controls(), typed);
            EXPECT_NEAR(suns_[0], utc_minute(r.taken_at), 1e-7);
        }
    }
}

TEST_F(daylight_test, a_unit_outside_the_four_selects_none_and_the_animation_keeps_the_time) {
    animation_step_type = 9;
    daylight_animation a;
    EXPECT_EQ(a.to_controls().unit, -1);
    a.start_stop();
    loop_.advance(2s);
    ASSERT_EQ(suns_.size(), 3u);
    for (double sun : suns_)
        EXPECT_NEAR(sun, utc_minute(opening), 1e-7);
}

TEST_F(daylight_test, the_darkness_slider_passes_its_share_and_shows_what_the_engine_kept) {
    reset_daylight_sun();
    daylight_sun.set_manual = [](bool) {};
    daylight_sun.set_time = [](double, bool) {};
    struct row {
        int position;
        double used;
        int next_slider;
    };
    for (const row& r : {row{100, 0.8, 80}, row{0, 0.0, 0}, row{55, 0.55, 55}}) {
        SCOPED_TRACE(r.position);
        daylight_animation a;
        a.set_darkness(r.position);
        EXPECT_NEAR(shadow_darkness, r.used, 1e-6);
        EXPECT_TRUE(redraw_needed);
        redraw_needed = false;
        EXPECT_EQ(daylight_animation::slider_position(), r.next_slider);
    }
    // Every position the engine keeps as it is reopens where it was left.
    for (int position = 0; position <= 80; ++position) {
        daylight_animation a;
        a.set_darkness(position);
        EXPECT_EQ(daylight_animation::slider_position(), position);
    }
    destroy_earth_state();
}

}  // namespace
