// The splash status layer with a recording window in place of the shell's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/log.h"
#include "platform/tests/temp_tree.h"
#include "store/download_progress.h"
#include "store/splash_status.h"

namespace {

// Stands in for the shell's window and records each call as text in the test's vector, with create
// always succeeding. calls_ is a reference, so the vector must outlive the window.
struct recording_window : splash_window {
    explicit recording_window(std::vector<std::string>& calls) : calls_(calls) {}
    bool create() override { return record("create"), true; }
    void set_status(const std::string& t) override { record("status:" + t); }
    void set_version_line(const std::string& t) override { record("version:" + t); }
    void set_detail_line(const std::string& t) override { record("detail:" + t); }
    void repaint() override { record("repaint"); }
    void set_shown(bool shown) override { record(shown ? "show" : "hide"); }
    void record(const std::string& c) { calls_.push_back(c); }
    std::vector<std::string>& calls_;
};

class splash_status_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every splash window the layer makes is a recording one, and made_ counts how many were
        // made.
        store_services_holder().for_tests().make_splash_window = [this] {
            ++made_;
            return std::unique_ptr<splash_window>(new recording_window(calls_));
        };
    }
    void TearDown() override {
        splash_close();
        // After splash_close has released the current window, a maker returning no window is put
        // back so later tests do not record into this fixture.
        store_services_holder().for_tests().make_splash_window = [] {
            return std::unique_ptr<splash_window>();
        };
    }
    std::vector<std::string> calls_;
    int made_ = 0;
};

TEST_F(splash_status_test, one_window_at_a_time_with_status_version_and_detail) {
    splash_show();
    splash_show();
    // A second show while a window exists makes no new window and no second create.
    EXPECT_EQ(made_, 1);
    splash_status("Loading settings...");
    splash_version("2.11.0");
    splash_detail("links");
    // The version appears with "Version " in front. Setting the version or the detail repaints,
    // while setting the status does not.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"create", "status:Loading settings...", "version:Version 2.11.0",
                                        "repaint", "detail:links", "repaint"}));
}

TEST_F(splash_status_test, hide_and_show_reach_the_window_only_on_change) {
    splash_show();
    splash_set_visible(false);
    splash_set_visible(false);
    splash_set_visible(true);
    // The repeated hide is dropped because the visibility did not change.
    EXPECT_EQ(calls_, (std::vector<std::string>{"create", "hide", "show"}));
}

TEST_F(splash_status_test, without_a_window_nothing_is_called) {
    // Once the window is closed, the status and visibility calls have no target, so none of them
    // is recorded.
    splash_close();
    splash_status("after close");
    splash_set_visible(false);
    EXPECT_FALSE(splash_exists());
    EXPECT_TRUE(calls_.empty());
}

TEST_F(splash_status_test, every_text_reaches_the_log_in_order_with_or_without_a_window) {
    test_support::temp_tree tree;
    const std::string path = tree.path("log.txt");
    logging_enabled = true;
    log_open(path);
    splash_show();
    splash_status("Initializing Database...");
    splash_version("2.11.0");
    splash_detail("links");
    splash_close();
    splash_status("Loading settings...");
    splash_version("2.11.1");
    splash_detail("after close");
    log_close();
    logging_enabled = false;
    std::stringstream logged;
    logged << std::ifstream(path).rdbuf();
    // The version is logged as given, not as the formatted line the window shows.
    EXPECT_EQ(logged.str(),
              "Initializing Database...\n2.11.0\nlinks\nLoading settings...\n2.11.1\nafter close\n");
    // Texts after splash_close still reach the log but not the window, which saw only the first
    // three.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"create", "status:Initializing Database...", "version:Version 2.11.0",
                                        "repaint", "detail:links", "repaint"}));
}

TEST_F(splash_status_test, download_progress_shows_each_percentage_once) {
    splash_show();
    download_progress listener;
    listener.progress(512, 1024);
    listener.progress(513, 1024);  // still 50%: no new line
    listener.progress(10, 0);      // no length known: the line stays
    // The repeated 1024 of 1024 is 100% again, so it adds no line. The whole sequence yields
    // exactly two status lines.
    listener.progress(1024, 1024);
    listener.progress(1024, 1024);
    EXPECT_EQ(calls_, (std::vector<std::string>{"create", "status:Downloading 50%...",
                                                "status:Downloading 100%..."}));
}

}  // namespace
