// A server that goes away while the globe shows its cloud and sea-temperature layers, and comes back on the
// same address: once the minute's check finds it answering again, what it never answered meanwhile is asked
// for again, through the real connection monitor, thread pool and tile pipeline (the layers' history lists
// and frames, and the observations feed), each once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/tile_fetch.h"
#include "engine/wiring.h"
#include "platform/os/ticks.h"
#include "store/feed_requests.h"
#include "store/local_store.h"
#include "test_support/globe_services.h"

namespace {

// The minute between two server checks, in the monitor's ticks.
constexpr std::int64_t check_period = 3601;

class server_return_test : public engine_lifecycle {
  protected:
    void SetUp() override {
        engine_lifecycle::SetUp();
        open_site_database();
        for (const char* link : {"cloud_hist_list", "sst_hist_list", "observations"})
            db::get_connection().execute("insert into links (id, value) values (?, ?)",
                                         std::make_tuple(std::string(link), data_->links().at(link)));
        reset_links();
        load_links();
        reset_tile_fetches();
        test_support::start_globe_services();
        monitor_ticks = [this] { return ticks_.load(); };
        add_engine_store_services(test_store_services());
        saved_frames_ = {cloud_frames, sst_frames};
        cloud_frames = 2;
        sst_frames = 1;
        port_ = http_->port();
    }
    void TearDown() override {
        if (!http_->port()) http_->start(port_);
        destroy_earth_state();
        test_support::stop_globe_services();
        reset_tile_fetches();
        forget_feeds();
        monitor_ticks = [] { return tick_count(); };
        std::tie(cloud_frames, sst_frames) = saved_frames_;
        show_clouds = show_sst = false;
        engine_lifecycle::TearDown();
    }
    // Runs the UI loop in steps of a tenth of a second while the other threads work; false when the
    // condition does not hold within a minute.
    bool pump_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop_.advance(std::chrono::milliseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The minute passes and the monitor's check says what it found.
    bool next_check_shows(int state) {
        ticks_ += check_period;
        return pump_until([&] { return connection_monitor::instance().shown_state() == state; });
    }
    static const std::string& link(const char* id) { return data_->links().at(id); }
    static bool fetching(const char* list) { return fetch_in_flight(link(list)); }

    std::atomic<std::int64_t> ticks_{100000};
    std::pair<int, int> saved_frames_;
    int port_ = 0;
};

TEST_F(server_return_test, what_went_unanswered_while_the_server_was_away_is_asked_for_once_it_answers) {
    ASSERT_TRUE(server_login());
    connection_state = conn_connected;
    ASSERT_TRUE(pump_until([] { return connection_monitor::instance().shown_state() == conn_connected; }));

    // The server goes; the layers are switched on and the observations clock ticks before the check finds
    // it gone: their requests reach nobody.
    http_->stop();
    earth_state::instance();
    show_clouds = show_sst = true;
    load_clouds(true);
    load_sst(true);
    const std::string observations = link("observations");
    ASSERT_TRUE(pump_until([&] {
        return last_feed_request(observations) == feed_state::unanswered && !fetching("cloud_hist_list") &&
               !fetching("sst_hist_list");
    }));
    EXPECT_FALSE(file_cache_contains(link("cloud_hist_list")));
    ASSERT_TRUE(next_check_shows(conn_lost));

    // Back on the same address: the next check finds it answering.
    ASSERT_EQ(http_->start(port_), port_);
    http_->clear_requests();
    ASSERT_TRUE(next_check_shows(conn_connected));
    history_animations& layers = *history_animations::instance();
    EXPECT_TRUE(pump_until([&] {
        return layers.clouds().frames_bound() && layers.sst().frames_bound() &&
               last_feed_request(observations) == feed_state::answered;
    })) << "clouds "
        << layers.clouds().frames_bound() << ", sea " << layers.sst().frames_bound();
    EXPECT_EQ(http_->count("data_chain.php", link("cloud_hist_list")), 1);
    EXPECT_EQ(http_->count("data_chain.php", link("sst_hist_list")), 1);
    EXPECT_EQ(http_->count("data_chain.php", observations), 1);
}

}  // namespace
