// A stop requested while the earth-data package is imported leaves every table as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <stop_token>

#include "sample_server/data/encode.h"
#include "store/earth_data.h"
#include "store/local_store.h"
#include "store/splash_status.h"
#include "store/tests/net_fixture.h"

namespace {

// Entry time for the tar headers. The checks only ask whether a package time is zero or above it.
constexpr std::time_t t0 = 1700000000;

// Requests the stop when the import announces the entry.
struct stopping_splash : splash_window {
    stopping_splash(std::stop_source& stop, std::string at) : stop_(stop), at_(std::move(at)) {}
    bool create() override { return true; }
    void set_status(const std::string& text) override {
        // Matching the exact status text stops the run at a chosen entry: the first tile, or the
        // last tile after countries.xml has been read.
        if (text == at_) stop_.request_stop();
    }
    void set_version_line(const std::string&) override {}
    void set_detail_line(const std::string&) override {}
    void repaint() override {}
    void set_shown(bool) override {}
    std::stop_source& stop_;
    std::string at_;
};

using earth_data_stop_test = net_test::server_test;

TEST_F(earth_data_stop_test, a_stop_during_the_import_commits_none_of_it) {
    const std::string tar = sample::write_tar({
        {"mv_1_0_0.jpg", "\xFF\xD8\xFF tile", t0},
        {"countries.xml", "<countries><country id=\"fr\" short_name=\"France\" long_name=\"F\"/></countries>",
         t0},
        {"mv_2_0_0.jpg", "\xFF\xD8\xFF tile", t0},
    });
    // The second stop point comes after countries.xml, so the empty countries table proves that
    // entries already read in the same run are not kept.
    for (const char* at : {"Loading mv_1_0_0.jpg...", "Loading mv_2_0_0.jpg..."}) {
        SCOPED_TRACE(at);
        std::stop_source stop;
        store_services_holder().for_tests().make_splash_window = [&] {
            return std::make_unique<stopping_splash>(stop, at);
        };
        splash_show();
        std::istringstream in(tar);
        // A stopped import reports failure rather than a partial success.
        EXPECT_FALSE(import_data_tar(in, stop.get_token()));
        splash_close();
        // Cleared so that later splash windows are no longer made by this test's factory.
        store_services_holder().for_tests().make_splash_window = nullptr;
        EXPECT_FALSE(file_cache_contains("mv_1_0_0.jpg"));
        EXPECT_FALSE(file_cache_contains("mv_2_0_0.jpg"));
        // A time of 0 is what an unrecorded package reads.
        EXPECT_EQ(get_package_time("countries.xml.bz2"), 0);
        EXPECT_TRUE(query("select id from countries").empty());
    }
    // Unstopped, the same archive goes in whole.
    std::istringstream in(tar);
    // With no token the import runs whole, so the stopped runs left nothing that blocks a later
    // import.
    EXPECT_TRUE(import_data_tar(in));
    EXPECT_TRUE(file_cache_contains("mv_2_0_0.jpg"));
    EXPECT_GT(get_package_time("countries.xml.bz2"), 0);
}

}  // namespace
