// The rules of the city list and the webcam windows that need no display: ranges kept per city, a city's
// removal, refresh periods, the picture's time text, the download's progress and the proportions.
#include <gtest/gtest.h>

#include "engine/geo_index.h"
#include "foundation/julian.h"
#include "foundation/tests/kept_values.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_services.h"
#include "store/http_client.h"

namespace {

using places_test::places_db_test;
using store_test::rows_t;

struct icon_call {
    std::string code;
    double latitude, longitude;
    int range;
    bool operator==(const icon_call&) const = default;
};

class city_rules_test : public places_db_test {
  protected:
    void SetUp() override {
        places_db_test::SetUp();
        window_services_holder().for_tests().update_weather_city_icon =
            [this](const std::string& code, double lat, double lon, int range) {
                calls_.push_back({code, lat, lon, range});
            };
    }
    void TearDown() override {
        city_index.clear();
        places_db_test::TearDown();
    }
    std::vector<icon_call> calls_;
    kept_values kept_services_{window_services_holder().for_tests()};
};

TEST_F(city_rules_test, a_range_is_stored_per_city_and_zero_deletes_the_setting_and_the_icon) {
    EXPECT_EQ(city_display_range_setting("c1"), 0) << "no row";
    apply_city_display_range("c1", 250);
    EXPECT_EQ(city_display_range_setting("c1"), 250);
    apply_city_display_range("c1", 600);
    EXPECT_EQ(query("select ccode, disp_range from city_settings"), (rows_t{{"c1", "600"}}));
    apply_city_display_range("c1", 0);
    EXPECT_EQ(query("select count(*) from city_settings"), (rows_t{{"0"}}));
    apply_city_display_range("nowhere", 300);  // stored, but no city to put an icon on
    EXPECT_EQ(calls_,
              (std::vector<icon_call>{
                  {"c1", 37.77, -122.42, 250}, {"c1", 37.77, -122.42, 600}, {"c1", 37.77, -122.42, 0}}));
}

TEST_F(city_rules_test, removing_a_city_takes_its_row_setting_index_entry_and_icon) {
    city_index.insert(37.77, -122.42, "c1");
    city_index.insert(37.8, -122.27, "c2");
    apply_city_display_range("c1", 400);
    calls_.clear();
    remove_city("c1");
    EXPECT_EQ(query("select count(*) from cities where ccode='c1'"), (rows_t{{"0"}}));
    EXPECT_EQ(query("select count(*) from city_settings"), (rows_t{{"0"}}));
    EXPECT_EQ(calls_, (std::vector<icon_call>{{"c1", 37.77, -122.42, 0}}));
    int left = 0;
    for (int c = 0; c < city_index.cell_count(); ++c)
        for (const auto& e : city_index.cell(c)) {
            EXPECT_STRNE(e.code, "c1");
            ++left;
        }
    EXPECT_EQ(left, 1);
}

TEST(webcam_window_rules, refresh_period_by_frequency) {
    struct row {
        int freq, seconds;
    };
    for (const row& r : {row{0, 10}, row{1, 60}, row{5, 300}, row{10, 600}, row{15, 900}, row{30, 1800},
                         row{60, 3600}, row{-5, 10}})
        EXPECT_EQ(refresh_period(r.freq), r.seconds) << r.freq;
}

TEST(webcam_window_rules, picture_time_is_the_time_of_day_within_a_day_and_the_date_after) {
    const double now = julian_day(2026, 12, 12, 20, 0, 0);
    EXPECT_EQ(picture_time_text(0, now), "");
    const double recent = now - 0.5;
    EXPECT_EQ(picture_time_text(recent, now), format_clock_time(julian_utc_to_local(recent), false, false));
    const double old = now - 1.5;
    EXPECT_EQ(picture_time_text(old, now), format_http_date(julian_utc_to_local(old), false));
    EXPECT_EQ(picture_time_text(old, now).find("GMT"), std::string::npos);
}

TEST(webcam_window_rules, progress_shows_the_bar_and_the_kilobytes_by_what_the_server_said) {
    struct row {
        std::int64_t r, n;
        bool bar;
        std::int64_t max, pos;
        bool size_shown;
        const char* size;
        bool busy;
    };
    for (const row& x : {
             row{0, 0, false, 100, 0, false, "", true},      // nothing yet
             row{500, 0, true, 100, 0, false, "", false},    // no length: the bar, without range or position
             row{0, 4096, false, 100, 0, true, "0K", true},  // a length, no bytes yet
             row{500, 4096, true, 4096, 500, true, "0K", false},
             row{3000, 4096, true, 4096, 3000, true, "2K", false},
             row{4096, 4096, false, 100, 0, true, "4K", false},  // complete: the bar goes
         }) {
        SCOPED_TRACE(testing::Message() << x.r << "/" << x.n);
        progress_view v;
        v.busy_shown = true;
        show_progress(v, x.r, x.n);
        EXPECT_EQ(v.bar_shown, x.bar);
        EXPECT_EQ(v.bar_max, x.max);
        EXPECT_EQ(v.bar_pos, x.pos);
        EXPECT_EQ(v.size_shown, x.size_shown);
        EXPECT_EQ(v.size_text, x.size);
        EXPECT_EQ(v.busy_shown, x.busy);
    }
}

TEST(webcam_window_rules, a_new_size_keeps_the_pictures_proportions_below_the_band) {
    struct row {
        wxSize client;
        double aspect;
        wxSize kept;
        wxSize least{};
    };
    const int band = webcam_band_height;
    const wxSize least(250, 40 + band);
    for (const row& r : {
             row{wxSize(400, 200 + band), 0.75, wxSize(267, 200 + band)},  // too wide: narrower
             row{wxSize(400, 400 + band), 0.75, wxSize(400, 300 + band)},  // too tall: lower
             row{wxSize(400, 300 + band), 0.75, wxSize(400, 300 + band)},  // already so
             row{wxSize(401, 300 + band), 0.75, wxSize(401, 300 + band)},  // within a pixel: kept
             row{wxSize(267, 200 + band), 0.75, wxSize(267, 200 + band)},  // a correction is final
             row{wxSize(400, 300), 0, wxSize(400, 300)},                   // no picture yet
             row{wxSize(400, band), 0.75, wxSize(400, band)},              // no room for a picture
             // Narrower would go below the least width: the least width, the picture's height below.
             row{wxSize(400, 100 + band), 0.75, wxSize(250, 188 + band), least},
             row{wxSize(800, 40 + band), 0.75, wxSize(250, 188 + band), least},
             row{wxSize(40, 30 + band), 0.75, wxSize(250, 188 + band), least},    // a tiny picture
             row{wxSize(250, 188 + band), 0.75, wxSize(250, 188 + band), least},  // a correction is final
             row{wxSize(300, 400 + band), 0.75, wxSize(300, 225 + band), least},  // lower, above the least
             // A wide picture whose height at the least width would be below the least height.
             row{wxSize(250, 300 + band), 0.1, wxSize(400, 40 + band), least},
             row{wxSize(400, 40 + band), 0.1, wxSize(400, 40 + band), least},
         }) {
        SCOPED_TRACE(testing::Message() << r.client.x << "x" << r.client.y << " " << r.aspect);
        EXPECT_EQ(keep_proportions(r.client, r.aspect, r.least), r.kept);
    }
}

}  // namespace
