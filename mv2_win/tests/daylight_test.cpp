// The daylight animation's state without its window: the sun leaves the clock while it exists, Update puts
// the sun at the fields' minute, Start steps it at once and then every second by the chosen span, and the
// closing steps store the step and give the sun back; the darkness slider's end values.
#include "mv2_win/daylight_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "foundation/julian.h"
#include "mv2_win/tests/shell_fixture.h"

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

TEST_F(daylight_test, a_bad_step_or_date_is_reported_and_not_used) {
    daylight_animation a;
    const daylight_controls good = a.to_controls();
    struct row {
        daylight_controls c;
        bool step_message;
    };
    auto with = [&](auto change) {
        daylight_controls c = good;
        change(c);
        return c;
    };
    for (const row& r :
         {row{with([](auto& c) { c.step = "0"; }), true}, row{with([](auto& c) { c.step = "100"; }), true},
          row{with([](auto& c) { c.step = "2x"; }), true}, row{with([](auto& c) { c.step = ""; }), true},
          row{with([](auto& c) { c.year = "1969"; }), false},
          row{with([](auto& c) { c.year = "3001"; }), false}}) {
        const std::string message = a.from_controls(r.c);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("99") != std::string::npos, r.step_message) << message;
        EXPECT_EQ(a.step(), 1);
        EXPECT_EQ(a.when(), opening);
    }
    // Text that is no number counts as 0: minute "" is the full hour.
    EXPECT_EQ(a.from_controls(with([](auto& c) { c.minute = ""; })), "");
    a.update_sun();
    EXPECT_NEAR(suns_.back(), utc_minute(opening - 37 * 60), 1e-7);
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
