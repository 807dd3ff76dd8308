/*
 * Tests connection_monitor, the singleton that holds server jobs until a log-in succeeds, then
 * hands them to a pool or runs them at once, and watches for the server going away and coming
 * back. SetUp loads three English texts, captures posted status messages as "text/seconds"
 * strings, counts globe_on_connected calls, and points the internet probe and tick source at
 * test-controlled atomics. TearDown puts every hook back, including ones only single tests set.
 * Tests pump or advance the fixture's loop and step ticks_ past the probe interval, then check the
 * connection state, the shown state, the pending count and the server's log-in count. The last
 * tests run login_job directly to check its state rule and the new-version notice.
 */
#include "store/connection_monitor.h"

#include <gtest/gtest.h>

#include "platform/os/browser.h"
#include "platform/os/ticks.h"
#include "store/tests/net_fixture.h"
#include "store/ui_text.h"

namespace {

// The counter is atomic because a pooled job may run on another thread than the test that reads
// it.
struct counting_job : job {
    explicit counting_job(std::atomic<int>& runs) : runs_(runs) {}
    void run(progress_listener&) override { ++runs_; }
    std::atomic<int>& runs_;
};

class connection_monitor_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        exec(
            "insert into lang_text (lang, id, value) values ('eng', 'status:connected', 'Connected'), "
            "('eng', 'status:no_server', 'No server'), ('eng', 'notify:new_version', 'Version %1% is out')");
        load_language_texts("eng");
        store_services_holder().for_tests().post_status_message = [this](const std::string& text,
                                                                         double seconds) {
            // Seconds are truncated to whole numbers, giving entries such as "Connected/4".
            statuses_.push_back(text + "/" + std::to_string(static_cast<int>(seconds)));
        };
        store_services_holder().for_tests().globe_on_connected = [this] { ++connected_calls_; };
        // Both hooks read atomics so that tests can change the network and the clock while the
        // monitor reads them.
        internet_probe = [this] { return network_up_.load(); };
        monitor_ticks = [this] { return ticks_.load(); };
    }
    void TearDown() override {
        store_services_holder().for_tests().post_status_message = [](const std::string&, double) {};
        store_services_holder().for_tests().globe_on_connected = [] {};
        internet_probe = [] { return probe_internet(); };
        monitor_ticks = [] { return tick_count(); };
        // Hooks set by single tests are reset here too, even though SetUp never sets them.
        store_services_holder().for_tests().engine_start_mode = [] { return 0; };
        store_services_holder().for_tests().question_dialog = [](const std::string&, const std::string&,
                                                                 const std::string&, bool&) { return false; };
        server_test::TearDown();
    }
    std::shared_ptr<job> counted() { return std::make_shared<counting_job>(runs_); }

    std::vector<std::string> statuses_;
    int connected_calls_ = 0;
    std::atomic<bool> network_up_{true};
    // The starting tick value; tests add 3601 to carry the monitor past its probe interval.
    std::atomic<std::int64_t> ticks_{100000};
    std::atomic<int> runs_{0};
};

TEST_F(connection_monitor_test, jobs_wait_while_connecting_and_run_once_connected) {
    ASSERT_TRUE(links_loaded());
    submit_outcome outcome;
    // Not immediate and not yet connected: the job is queued as pending and the state moves to
    // connecting.
    connection_monitor::instance().submit(counted(), false, &outcome);
    EXPECT_EQ(outcome, submit_outcome::pending);
    EXPECT_EQ(connection_state.load(), conn_connecting);
    EXPECT_EQ(statuses_.at(0), "connecting/12");
    ASSERT_TRUE(pump_until([&] { return runs_ == 1; }));
    EXPECT_EQ(connection_state.load(), conn_connected);
    EXPECT_EQ(server_.count("nlogin.php"), 1);
    EXPECT_EQ(connection_monitor::instance().pending_count(), 0u);
    // A successful log-in posts "Connected" for 4 seconds, calls the globe hook once and empties
    // the queue.
    EXPECT_EQ(statuses_.back(), "Connected/4");
    EXPECT_EQ(connected_calls_, 1);

    // Once connected, a job goes straight to the pool, and submit returns a positive id.
    int id = connection_monitor::instance().submit(counted(), false, &outcome);
    EXPECT_EQ(outcome, submit_outcome::pooled);
    EXPECT_GT(id, 0);
    ASSERT_TRUE(pump_until([&] { return runs_ == 2; }));
}

TEST_F(connection_monitor_test, no_server_drops_new_jobs_and_keeps_pending_ones) {
    // With this session answer from the server, the log-in ends in conn_no_server.
    resources_.set_session("0", "0");
    submit_server_job(counted(), false);
    ASSERT_TRUE(pump_until([&] { return connection_monitor::instance().shown_state() == conn_no_server; }));
    EXPECT_EQ(statuses_.back(), "No server/8");
    EXPECT_EQ(connection_monitor::instance().pending_count(), 1u);
    submit_outcome outcome;
    connection_monitor::instance().submit(counted(), false, &outcome);
    EXPECT_EQ(outcome, submit_outcome::dropped);
    // Without a server, new jobs are dropped whether immediate or not, while the job already
    // queued stays pending.
    connection_monitor::instance().submit(counted(), true, &outcome);
    EXPECT_EQ(outcome, submit_outcome::dropped);
    loop_.advance(std::chrono::seconds(6));  // past a timer tick, which sends nothing without a server
    EXPECT_EQ(connection_monitor::instance().pending_count(), 1u);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(server_.count("nlogin.php"), 1);  // no second attempt
}

TEST_F(connection_monitor_test, fresh_installation_logs_in_at_once_and_runs_immediate_jobs_here) {
    // Publishes a links package, so a fresh installation can fetch its links as part of
    // connecting.
    resources_.put("package", "links.xml.bz2",
                   net_test::package("<link_list><link id=\"dbprefix_2.10\" value=\"" + server_.base_url() +
                                     "\"/><link id=\"imgprefix_2.10\" value=\"" + server_.image_prefix() +
                                     "\"/><link id=\"storms\" value=\"storms.xml.bz2\"/></link_list>"),
                   1700000000);
    point_links_at_server(false);
    ASSERT_FALSE(links_loaded());
    submit_outcome outcome;
    // An immediate job in a fresh installation logs in, loads links and runs on the calling
    // thread, all within submit.
    connection_monitor::instance().submit(counted(), true, &outcome);
    EXPECT_EQ(outcome, submit_outcome::ran);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(connection_state.load(), conn_connected);
    // Exactly two statuses so far: the timer has not run yet.
    EXPECT_EQ(statuses_, (std::vector<std::string>{"connecting/12", "Connected/4"}));
    // The links came in on this thread before anything else was queued.
    EXPECT_TRUE(links_loaded());
    EXPECT_EQ(get_link("storms"), "storms.xml.bz2");
    EXPECT_EQ(server_.count("nlogin.php"), 1);
    pump_until([&] { return connection_monitor::instance().shown_state() == conn_connected; });
    EXPECT_EQ(statuses_.back(), "Connected/4");  // announced a second time by the timer
}

TEST_F(connection_monitor_test,
       a_server_that_stops_answering_is_found_by_the_minute_probe_and_again_when_back) {
    // The real probe: whatever the machine's network interfaces say, it asks the server itself.
    internet_probe = [] { return probe_internet(); };
    submit_server_job(counted(), false);
    ASSERT_TRUE(pump_until([&] { return runs_ == 1; }));
    const int port = server_.port();
    server_.stop();
    // The minute passes only while no probe is out, so none is left asking when the server comes back.
    auto& monitor = connection_monitor::instance();
    // Ticks move only while no probe is out, and the loop stops once both the shown state and
    // connection_state read conn_lost.
    ASSERT_TRUE(pump_until([&] {
        if (monitor.probe_out()) return false;
        if (monitor.shown_state() == conn_lost && connection_state.load() == conn_lost) return true;
        ticks_ += 3601;
        return false;
    }));
    EXPECT_EQ(statuses_.back(), "No server/4");
    submit_outcome outcome;
    connection_monitor::instance().submit(counted(), false, &outcome);
    // A lost server drops new jobs just as no server does.
    EXPECT_EQ(outcome, submit_outcome::dropped);

    // Back, it is not asked again before the minute is out.
    ASSERT_EQ(server_.start(port), port);
    // Six seconds without moving ticks stays inside the interval, so the server, though back, has
    // not been asked yet.
    loop_.advance(std::chrono::seconds(6));
    EXPECT_EQ(connection_state.load(), conn_lost);
    ticks_ += 3601;
    ASSERT_TRUE(pump_until([&] { return connection_monitor::instance().shown_state() == conn_connected; }));
    EXPECT_EQ(statuses_.back(), "Connected/4");
    EXPECT_EQ(connected_calls_, 2);
    // Reconnecting after the loss calls the globe hook again but reuses the session, so there is
    // still only one log-in.
    EXPECT_EQ(server_.count("nlogin.php"), 1);  // the session is kept
}

TEST_F(connection_monitor_test, a_log_in_that_ends_after_the_server_was_found_gone_leaves_it_gone) {
    // A log-in that finishes after the state became lost leaves it lost; only from connecting does
    // it set connected.
    connection_state = conn_lost;
    progress_listener listener;
    login_job().run(listener);
    EXPECT_EQ(connection_state.load(), conn_lost);
    connection_state = conn_connecting;
    login_job().run(listener);
    EXPECT_EQ(connection_state.load(), conn_connected);
}

TEST_F(connection_monitor_test, screen_saver_without_network_stays_unconnected) {
    // Start mode 1 with the network down: the timer tick makes no log-in attempt, the state stays
    // none and the job waits.
    store_services_holder().for_tests().engine_start_mode = [] { return 1; };
    network_up_ = false;
    submit_server_job(counted(), false);
    loop_.advance(std::chrono::seconds(6));  // past a timer tick
    EXPECT_EQ(connection_state.load(), conn_none);
    EXPECT_EQ(connection_monitor::instance().pending_count(), 1u);
    EXPECT_EQ(server_.count("nlogin.php"), 0);
}

TEST_F(connection_monitor_test, new_version_notice) {
    struct row {
        const char* own;
        const char* latest;
        bool warn;
        const char* last_warned;
        bool shown;
    };
    // Columns: own version, latest version, warning flag, last warned version, and whether the
    // notice appears. With the flag on, a newer version warns. An older latest never warns. With
    // the flag off, only a latest newer than the last warned one warns.
    const row rows[] = {
        {"2.11.0", "2.11.1", true, "2.11.0", true},
        {"2.12.0", "2.11.9", true, "2.11.0", false},
        {"2.11.0", "2.11.1", false, "2.11.0", true},
        {"2.11.0", "2.11.1", false, "2.11.1", false},
    };
    std::string shown_text;
    store_services_holder().for_tests().question_dialog = [&](const std::string& text, const std::string&,
                                                              const std::string&, bool&) {
        shown_text = text;
        return false;
    };
    for (const auto& r : rows) {
        shown_text.clear();
        own_version = version(r.own);
        last_warn_version = version(r.last_warned);
        warn_vers_update = r.warn;
        resources_.set_latest_version(r.latest);
        progress_listener listener;
        login_job().run(listener);
        // Runs the finished jobs' follow-up work on this thread, which is where the dialog hook
        // gets called.
        thread_pool::instance().run_done_jobs();
        EXPECT_EQ(!shown_text.empty(), r.shown) << r.own << " " << r.latest;
        if (r.shown) {
            // The %1% in the loaded text is replaced by the latest version.
            EXPECT_EQ(shown_text, std::string("Version ") + r.latest + " is out");
            // A shown notice turns the flag back on and records the latest version as warned.
            EXPECT_TRUE(warn_vers_update);
            EXPECT_EQ(last_warn_version.to_string(), r.latest);
        }
    }
}

TEST_F(connection_monitor_test, the_dont_warn_again_box_is_kept_until_a_newer_version) {
    exec("insert into links (id, value) values ('download_url', 'https://download.invalid/get')");
    exec(
        "insert into lang_text (lang, id, value) values ('eng', 'button:download', 'Download'), "
        "('eng', 'button:cancel', 'Not now')");
    load_language_texts("eng");
    // Links are reset and reloaded so the inserted download_url is seen.
    reset_links();
    load_links();
    std::vector<std::string> opened;
    // Records the last argument (the URL) instead of starting a process; returning true reports
    // success.
    set_process_spawner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    // The dialog reports the box through the flag: false when "don't warn again" was ticked.
    struct answer {
        bool download;
        bool keep_warning;
    };
    answer next{true, false};
    int shown = 0;
    store_services_holder().for_tests().question_dialog = [&](const std::string&, const std::string& yes,
                                                              const std::string& no, bool& warn) {
        ++shown;
        EXPECT_EQ(yes, "Download");
        EXPECT_EQ(no, "Not now");
        // The flag reaches the dialog set to true each time it is shown.
        EXPECT_TRUE(warn);
        // The flag is written only when the download is chosen, so cancelling leaves it true and
        // warn_vers_update ends up true.
        if (next.download) warn = next.keep_warning;
        return next.download;
    };
    own_version = version("2.11.0");
    last_warn_version = version("2.11.0");
    warn_vers_update = true;
    auto log_in_with_latest = [&](const char* latest) {
        resources_.set_latest_version(latest);
        progress_listener listener;
        login_job().run(listener);
        thread_pool::instance().run_done_jobs();
    };
    struct step {
        const char* latest;
        answer reply;
        int shown;
        bool warn_after;
        std::size_t opened;
    };
    // Traced: 2.11.1 is newer than the last warned 2.11.0, so the notice shows and the ticked box
    // clears the flag. The repeat of 2.11.1 is not newer and the flag is off, so nothing shows.
    // 2.11.2 warns again and the cancel leaves the flag on. With the flag on, 2.11.2 warns once
    // more and the download opens a second URL.
    const step steps[] = {
        {"2.11.1", {true, false}, 1, false, 1},  // download, box ticked
        {"2.11.1", {true, true}, 1, false, 1},   // same version again: no notice
        {"2.11.2", {false, false}, 2, true, 1},  // a newer one warns again; cancelled: nothing changes
        {"2.11.2", {true, true}, 3, true, 2},    // still warned; download with the box clear
    };
    for (const auto& st : steps) {
        next = st.reply;
        log_in_with_latest(st.latest);
        EXPECT_EQ(shown, st.shown) << st.latest;
        EXPECT_EQ(warn_vers_update, st.warn_after) << st.latest;
        EXPECT_EQ(opened.size(), st.opened) << st.latest;
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://download.invalid/get");
    // Removes the recording spawner so later tests do not write to this test's vector.
    set_process_spawner({});
}

}  // namespace
