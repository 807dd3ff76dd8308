// Forecast downloads against the sample server on loopback: a reply replaces the point's rows with the
// download time, also under a locale with a decimal comma; a failed, refused or malformed reply changes
// nothing stored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <locale>

#include "foundation/julian.h"
#include "layers/forecast_data.h"
#include "layers/tests/weather_fixture.h"
#include "sample_server/sample_server.h"
#include "store/internet_session.h"
#include "store/server_session.h"

namespace {

// A numpunct facet that reports a comma as the decimal point. Made global, it makes any stream or
// locale-aware formatting that follows the global locale write 21.5 as "21,5".
struct comma_decimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Two day elements for "c1" and one unrelated element. The first test expects exactly 2 rows, so
// the stray element must add none. The second day's high of 19 is the value read back in
// Fahrenheit.
const char* const week =
    "<forecast>"
    "<day ccode=\"c1\" day_sequence=\"1\" day_of_week=\"3\" high_temp=\"21.5\" low_temp=\"12.5\" "
    "precip_desc=\"0\" sky_desc=\"2\"/>"
    "<day ccode=\"c1\" day_sequence=\"2\" day_of_week=\"4\" high_temp=\"19\" low_temp=\"11\" "
    "precip_desc=\"9\" sky_desc=\"12\"/>"
    "<other/>"
    "</forecast>";

class forecast_download : public weather_test::fixture {
  protected:
    // The order matters. The resources are filled before the server is built from them. The link
    // row needs the started server's base URL. The links are reloaded after that insert so that
    // downloads go to the loopback server. no_proxy keeps those requests away from any proxy set
    // in the environment.
    void SetUp() override {
        fixture::SetUp();
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        resources_.put("forecast", "c1", week, 1781527296);
        resources_.put("forecast", "broken", "<forecast><day ccode=\"broken\" day_sequence=\"1\"",
                       1781527296);
        resources_.put("forecast", "other", "<report><day ccode=\"other\"/></report>", 1781527296);
        http_ = std::make_unique<sample::server>(resources_);
        http_->start();
        exec("insert into links (id, value) values ('dbprefix_2.10', ?)", http_->base_url());
        reset_links();
        load_links();
        open_internet_session_with({});
        // A nonzero session, which the server accepts. The second test clears it to get a refusal.
        session_id = 5150;
        // Each code, including "missing", starts with one stored row. A failure case can then show
        // that nothing changed by finding that one row still there.
        for (const char* code : {"c1", "broken", "other", "missing"})
            add_forecast_day(code, 9, 1, 5, 1, 2, 0);
    }
    void TearDown() override {
        // Restores the classic locale even when a test failed before restoring it itself.
        std::locale::global(std::locale::classic());
        session_id = 0;
        close_internet_handles();
        http_->stop();
        fixture::TearDown();
    }
    // Runs the download on this thread, as a pool worker would.
    static void download(const std::string& code) {
        progress_listener listener;
        forecast_fetch_job(code, 1).run(listener);
    }
    static int rows_of(const std::string& code) {
        // Starts at -1 so that a failed fetch reads as -1, not as an empty table.
        int n = -1;
        db::statement s(db::get_connection());
        s.prepare("select count(*) from forecasts where ccode=?", std::make_tuple(code));
        s.fetch_value(n);
        return n;
    }

    sample::resource_set resources_;
    std::unique_ptr<sample::server> http_;
};

TEST_F(forecast_download, a_reply_replaces_the_rows_and_stamps_them_with_the_download_time) {
    // A decimal comma in the process's locale must not reach the insert's text.
    std::locale::global(std::locale(std::locale::classic(), new comma_decimals));
    const double before = julian_now();
    download("c1");
    const double after = julian_now();
    // The locale goes back to classic before reading back, so only the download ran under the
    // decimal comma.
    std::locale::global(std::locale::classic());
    ASSERT_EQ(rows_of("c1"), 2);
    db::statement s(db::get_connection());
    s.prepare(
        "select typeof(ftime), ftime, day_of_week, high_temp, precip_desc from forecasts where ccode='c1'");
    std::string type;
    double ftime = 0, high = 0;
    int weekday = 0, precip = 0;
    ASSERT_TRUE(s.fetch(std::tie(type, ftime, weekday, high, precip)));
    // "real" shows that ftime was bound as a number. A value formatted with a comma would have
    // been stored as text.
    EXPECT_EQ(type, "real");
    // The tolerance of 1e-6 day, about 0.09 s, covers rounding of the Julian time.
    EXPECT_GE(ftime, before - 1e-6);
    EXPECT_LE(ftime, after + 1e-6);
    EXPECT_EQ(weekday, 3);
    EXPECT_DOUBLE_EQ(high, 21.5);
    EXPECT_EQ(precip, 0);
    // With imperial units, read_forecasts converts Celsius. The second day's 19 gives 19 × 9/5 +
    // 32 = 66.2.
    metric = false;
    const auto days = read_forecasts("c1");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_FLOAT_EQ(days[1].high_temp, 66.2f);
    EXPECT_EQ(days[1].ccode, "c1");
    EXPECT_EQ(days[1].sky_desc, 12);
    EXPECT_EQ(days[1].precip_desc, 9);
}

TEST_F(forecast_download, a_failed_or_malformed_reply_keeps_what_was_stored) {
    const struct {
        const char* code;
        const char* why;
    } table[] = {{"missing", "the server has no such forecast (404)"},
                 {"broken", "the document breaks off"},
                 {"other", "the document holds no forecast"}};
    // Each failure leaves the single seeded row, so neither the delete nor the insert may run on
    // its own.
    for (const auto& row : table) {
        download(row.code);
        EXPECT_EQ(rows_of(row.code), 1) << row.why;
    }
    // Without a session the request is refused, and the row stored for "c1" stays.
    session_id = 0;
    download("c1");
    EXPECT_EQ(rows_of("c1"), 1) << "the server refuses a request without a session";
    // What is stored directly follows the same rule.
    EXPECT_FALSE(store_forecast("c1", "<forecast><day", 2454000.5));
    EXPECT_TRUE(store_forecast("c1", week, 2454000.5));
    EXPECT_EQ(rows_of("c1"), 2);
}

}  // namespace
