// The engine's start-up, shutdown and key handling as the application runs them, against the sample server.
#include "engine/engine_startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "engine/background_check.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/user_data_file.h"
#include "foundation/thread_pool.h"
#include "platform/os/system_info.h"
#include "platform/tests/inet_slow_server.h"
#include "store/http_client.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/user_settings.h"
#include "test_support/user_database.h"

namespace {

// The splash window as a test sees it: the last detail line shown.
struct recording_splash : splash_window {
    std::vector<std::string>* details;
    explicit recording_splash(std::vector<std::string>* d) : details(d) {}
    bool create() override { return true; }
    void set_status(const std::string&) override {}
    void set_version_line(const std::string&) override {}
    void set_detail_line(const std::string& text) override { details->push_back(text); }
    void repaint() override {}
    void set_shown(bool) override {}
};

class engine_startup_test : public engine_lifecycle {
  protected:
    static int volcano_rows() {
        db::statement count(db::get_connection());
        count.prepare("select count(*) from volcanoes");
        int n = -1;
        count.fetch_value(n);
        return n;
    }
};

TEST_F(engine_startup_test, first_start_logs_its_status_lines_in_order_and_logs_in_once) {
    ASSERT_TRUE(engine_startup(0));
    EXPECT_TRUE(first_start());
    EXPECT_EQ(logged_among({"2.11.0", "Operating System: ", "Initializing Database...",
                            "Initializing Threads...", "Loading settings...", "Connecting to Server..."}),
              (std::vector<std::string>{"2.11.0", "Operating System: ", "Initializing Database...",
                                        "Initializing Threads...", "Loading settings...",
                                        "Connecting to Server..."}));
    EXPECT_GT(get_app_setting("init_time"), 2400000.0);
    EXPECT_EQ(connection_state, conn_connected);
    EXPECT_EQ(thread_pool::instance().thread_count(), 6);
    EXPECT_EQ(user_agent, "mirovanta " + os_name() + "/2.11.0 ");
    EXPECT_EQ(http_->count("nlogin.php"), 1) << "the earth-data load and the start-up share one log-in";
    EXPECT_FALSE(zone_offsets().empty()) << "time zones are loaded last";
    EXPECT_TRUE(notices_.empty());
}

TEST_F(engine_startup_test, later_starts_contact_no_server) {
    ASSERT_TRUE(engine_startup(0));
    end_run();
    http_->clear_requests();
    log_open(dir_ + "/mirovanta_log.txt");
    ASSERT_TRUE(engine_startup(0));
    EXPECT_FALSE(first_start());
    EXPECT_FALSE(logged("Connecting to Server..."));
    EXPECT_TRUE(http_->requests().empty());
}

TEST_F(engine_startup_test, the_users_email_is_shown_on_the_splash_but_never_logged) {
    // A user known from an earlier run (the settings are seeded by that run).
    ASSERT_TRUE(engine_startup(3));
    set_app_setting("uid", 77);
    set_app_string("email", "someone@example.org");
    end_run();
    log_open(dir_ + "/mirovanta_log.txt");
    std::vector<std::string> details;
    test_store_services().make_splash_window = [&] { return std::make_unique<recording_splash>(&details); };
    splash_show();
    ASSERT_TRUE(engine_startup(0));
    splash_close();
    test_store_services().make_splash_window = [] { return std::unique_ptr<splash_window>(); };
    EXPECT_EQ(std::count(details.begin(), details.end(), "someone@example.org"), 2)
        << "before and after log-in: " << ::testing::PrintToString(details);
    EXPECT_FALSE(logged("someone@example.org"));
    EXPECT_FALSE(logged("someone%40example.org"));
}

TEST_F(engine_startup_test, a_first_start_without_network_stores_no_init_time_and_the_next_start_retries) {
    point_at_server("http://127.0.0.1:1/");
    EXPECT_FALSE(engine_startup(0));
    EXPECT_EQ(notices_,
              (std::vector<std::string>{"Can't make server connection.\nPlease connect and try again."}));
    EXPECT_TRUE(logged("Shutting down..."));
    EXPECT_EQ(get_app_setting("init_time"), 0);
    end_run();

    point_at_server(http_->base_url());
    log_open(dir_ + "/mirovanta_log.txt");
    ASSERT_TRUE(engine_startup(0));
    EXPECT_TRUE(first_start());
    EXPECT_TRUE(logged("Connecting to Server..."));
    EXPECT_GT(get_app_setting("init_time"), 2400000.0);
    EXPECT_EQ(notices_.size(), 1u);
}

// The earth-data archive of a first start cut short or refused: the start goes on without it and the user
// is told; nothing marks the first start done, so the next start loads the archive again.
TEST_F(engine_startup_test, a_first_start_without_its_earth_data_goes_on_and_the_next_start_loads_it) {
    struct row {
        const char* name;
        sample::fault fault;
    };
    for (const row& r :
         {row{"cut short", sample::fault::truncated_bz2}, row{"refused", sample::fault::not_found}}) {
        SCOPED_TRACE(r.name);
        end_run();
        std::filesystem::remove(dir_ + "/mirovanta2.db");
        notices_.clear();
        log_open(dir_ + "/mirovanta_log.txt");
        http_->set_fault(r.fault, "mirovanta_ndata");
        ASSERT_TRUE(engine_startup(0));
        // The notice waits for the UI loop, which turns once the windows are up.
        while (notices_.empty() && loop_.run_once()) {
        }
        EXPECT_EQ(notices_, (std::vector<std::string>{"The earth data could not be loaded.\nMirovanta starts "
                                                      "without it and loads it again at its next start."}));
        EXPECT_EQ(volcano_rows(), 0);
        EXPECT_EQ(get_app_setting("init_time"), 0);
        end_run();

        http_->clear_faults();
        log_open(dir_ + "/mirovanta_log.txt");
        ASSERT_TRUE(engine_startup(0));
        EXPECT_TRUE(first_start());
        EXPECT_GT(volcano_rows(), 0) << "the archive was not loaded again";
        EXPECT_GT(get_app_setting("init_time"), 2400000.0);
        EXPECT_EQ(notices_.size(), 1u);
    }
}

TEST_F(engine_startup_test,
       a_first_start_waiting_on_a_stalled_server_keeps_the_ui_loop_turning_and_a_cancel_ends_its_request) {
    struct row {
        const char* name;
        inet_test::pace pace;
    };
    // A trickling reply is stopped at its next bytes; a silent one has none, so its request must be aborted.
    for (const row& r : {row{"trickle", inet_test::pace::trickle}, row{"silent", inet_test::pace::silent}}) {
        SCOPED_TRACE(r.name);
        end_run();
        log_open(dir_ + "/mirovanta_log.txt");
        inet_test::slow_server server(r.pace);
        ASSERT_TRUE(server.ok());
        point_at_server(server.base_url());
        // On the UI thread, while the start-up waits: once the log-in has reached the server, the user
        // cancels.
        int turns = 0;
        std::function<void()> watch = [&] {
            ++turns;
            if (server.requests() > 0)
                cancel_startup();
            else
                loop_.post(watch);
        };
        loop_.post(watch);
        EXPECT_FALSE(engine_startup(0));
        EXPECT_GT(turns, 0);
        EXPECT_TRUE(startup_cancelled());
        EXPECT_FALSE(startup_left_work_running()) << "the log-in was still waiting on the server";
        EXPECT_TRUE(notices_.empty()) << "a cancel is no connection failure";
        EXPECT_TRUE(logged("start-up cancelled"));
        EXPECT_EQ(get_app_setting("init_time"), 0);
        EXPECT_EQ(connection_state, conn_none);
    }
}

// Escape on the splash while the first start updates its packages ends the start-up as any cancel does:
// the first start is not stored as done and the program does not open.
TEST_F(engine_startup_test, a_cancel_during_the_package_update_ends_the_first_start_unfinished) {
    // A language package newer than the archive's, whose last bytes wait: the update is still at work when
    // the user cancels.
    const auto kept = resources_.find("package", "lang_deu.xml.bz2");
    ASSERT_TRUE(kept);
    resources_.put("package", "lang_deu.xml.bz2", kept->body, kept->modified + 86400);
    http_->set_fault(sample::fault::stalled_body, "lang_");
    auto language_requests = [] {
        int n = 0;
        for (const auto& r : http_->requests())
            n += r.params.count("resid") && r.params.at("resid").starts_with("lang_") ? 1 : 0;
        return n;
    };
    bool cancelled_in_update = false;
    std::function<void()> watch = [&] {
        if (logged("updating packages") && language_requests() > 0) {
            cancelled_in_update = true;
            cancel_startup();
            http_->release_stalled();
        } else {
            loop_.post(watch);
        }
    };
    loop_.post(watch);
    EXPECT_FALSE(engine_startup(0));
    http_->release_stalled();
    resources_.put("package", "lang_deu.xml.bz2", kept->body, kept->modified);
    EXPECT_TRUE(cancelled_in_update) << "the cancel came before the package update";
    EXPECT_TRUE(startup_cancelled());
    EXPECT_TRUE(logged("start-up cancelled"));
    EXPECT_EQ(get_app_setting("init_time"), 0) << "the cancelled first start was stored as done";
    EXPECT_TRUE(notices_.empty());
}

TEST_F(engine_startup_test, the_screen_saver_settings_mode_never_contacts_the_server) {
    ASSERT_TRUE(engine_startup(3));
    EXPECT_TRUE(http_->requests().empty());
    EXPECT_EQ(get_app_setting("init_time"), 0) << "still a first start for the modes that log in";
    EXPECT_FALSE(logged("Connecting to Server..."));
    EXPECT_TRUE(logged("Loading settings..."));
}

// The application saves the camera and the settings at exit; the screen-saver modes keep the stored camera.
TEST_F(engine_startup_test, shutdown_keeps_the_camera_in_the_settings_only_in_the_application_mode) {
    struct run {
        int mode;
        double stored_altitude;
    };
    for (const run r : {run{0, 123}, run{1, 700}}) {
        ASSERT_TRUE(engine_startup(r.mode)) << r.mode;
        set_app_setting("camera_fl", 700);
        camera_altitude = 123;
        camera_tilt = 0.25;
        engine_shutdown(true);
        EXPECT_EQ(get_app_setting("camera_fl"), r.stored_altitude) << r.mode;
        end_run();
        std::filesystem::remove(dir_ + "/mirovanta2.db");
    }
}

TEST_F(engine_startup_test, shutdown_is_safe_without_a_start_and_twice) {
    engine_shutdown(false);
    engine_shutdown(false);
    ASSERT_TRUE(engine_startup(3));
    engine_shutdown(true);
    engine_shutdown(true);
    SUCCEED();
}

// Keys held at start: A or D make a new database, W forgets the window positions, A with D is A alone.
TEST_F(engine_startup_test, keys_held_at_start_reset_the_database_or_the_window_positions) {
    struct keys_case {
        std::set<int> held;
        bool database_kept;
        bool windows_kept;
    };
    const keys_case cases[] = {
        {{}, true, true},
        {{virtual_key_a}, false, false},
        {{virtual_key_d}, false, false},
        {{virtual_key_a, virtual_key_d}, false, false},
        {{virtual_key_w}, true, false},
    };
    for (const keys_case& c : cases) {
        {
            create_schema(db::get_connection());
            set_app_string("marker", "kept");
            set_window_pos("lifecycle_test_window", point{40, 50});
            db::close_all_connections();
        }
        set_key_state_reader([&](int key) { return c.held.count(key) > 0; });
        ASSERT_TRUE(engine_startup(3));
        set_key_state_reader(nullptr);
        point p;
        EXPECT_EQ(get_app_string("marker") == "kept", c.database_kept) << c.held.size();
        EXPECT_EQ(get_window_pos("lifecycle_test_window", p), c.windows_kept) << c.held.size();
        end_run();
        std::filesystem::remove(dir_ + "/mirovanta2.db");
    }
}

// The rows that wait from a replaced database are read and stored on a thread of their own while the UI
// loop turns. Here they arrive through a pipe only once the UI loop has answered: read on the UI thread,
// they would come only after the feeder had given up waiting.
TEST_F(engine_startup_test, rows_waiting_from_a_replaced_database_are_imported_off_the_ui_thread) {
    ASSERT_TRUE(engine_startup(0));
    end_run();
    log_open(dir_ + "/mirovanta_log.txt");
    const std::string old_database = dir_ + "/old.db";
    test_support::make_user_database(old_database, 100);
    std::string rows;
    {
        db::connection old(old_database);
        rows = read_user_rows(old).document;
    }
    const std::string waiting = reset_user_data_path();
    ASSERT_EQ(::mkfifo(waiting.c_str(), 0600), 0);
    std::atomic<bool> loop_answered{false};
    loop_.post([&] { loop_answered = true; });
    bool answered_first = false;
    std::thread feeder([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!loop_answered && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answered_first = loop_answered;
        std::ofstream(waiting, std::ios::binary) << rows;
    });
    const bool started = engine_startup(0);
    feeder.join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(answered_first) << "the UI loop answered while the rows were read";
    EXPECT_EQ(test_support::user_rows_in(db::get_connection()), test_support::user_row_count);
    EXPECT_FALSE(std::filesystem::exists(waiting)) << "imported, so no longer waiting";
}

// A start whose check of the file was cut checks it whole once the start is through, and a shutdown ends
// that check.
TEST_F(engine_startup_test, a_file_the_start_could_not_check_whole_is_checked_after_the_start) {
    ASSERT_TRUE(engine_startup(0));
    end_run();
    log_open(dir_ + "/mirovanta_log.txt");
    full_check_due(db::database_path());
    ASSERT_TRUE(engine_startup(0));
    ASSERT_TRUE(wait_for_full_check(std::chrono::seconds(120)));
    EXPECT_TRUE(logged("full check of the database begins: " + db::database_path()));
    EXPECT_TRUE(logged("full check of the database passed in "));
    engine_shutdown(false);
    EXPECT_FALSE(std::filesystem::exists(db::database_path() + ".damage-found"));
}

}  // namespace
