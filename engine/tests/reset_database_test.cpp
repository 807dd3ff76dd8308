// The database reset while the engine runs: tiles arriving and a package import under way. The user's own
// rows come back, no thread uses a connection to the replaced file (run under the sanitizers), and an
// interrupted reset loses nothing.
#include "engine/engine_startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/database_location.h"
#include "engine/earth_initialize.h"
#include "engine/earth_state.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/tile_fetch.h"
#include "engine/tile_pipeline.h"
#include "foundation/tests/kept_values.h"
#include "foundation/thread_pool.h"
#include "store/app_settings.h"
#include "store/city_import.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/user_settings.h"
#include "test_support/damaged_database.h"
#include "test_support/user_database.h"

namespace {

using namespace std::chrono_literals;

class reset_database_test : public engine_lifecycle {
  protected:
    void TearDown() override {
        http_->release_stalled();  // a test that stopped early leaves no request held
        engine_lifecycle::TearDown();
    }
    static void add_user_rows() {
        auto& c = db::get_connection();
        c.exec(
            "insert into cities (ccode, country, latitude, longitude, name, state, zoneid) "
            "values ('x0001', 'AT', 47.1, 15.4, 'My Town', '', 1)");
        c.exec("insert into city_settings (ccode, disp_range) values ('x0001', 3)");
        c.exec(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values "
            "('w0001', 'x0001', 'My Cam', 'http://127.0.0.1/cam.jpg', '', 2, 600)");
        c.exec(
            "insert into favorites (name, phi, theta, focalLen, rotation) values ('Home', 0.5, 1.5, 40, 0)");
    }
    static int user_rows() {
        auto& c = db::get_connection();
        return c.execute("select 1 from cities where ccode = 'x0001' and name = 'My Town'") +
               c.execute("select 1 from city_settings where ccode = 'x0001'") +
               c.execute("select 1 from webcams where wcode = 'w0001'") +
               c.execute("select 1 from favorites where name = 'Home'");
    }
    static int reference_cities() {
        return db::get_connection().execute("select 1 from cities where ccode not like 'x%' limit 5");
    }
    // Work on every kind of thread: tiles fetched and decoded, and a package downloading and importing. The
    // view below asks for level-7 imagery, whose bodies stop short of their last kilobyte until the test
    // lets them go, so the reset is sure to meet them on their way; the package is sent slowly.
    void start_load() {
        http_->set_slow_pause_ms(2);
        http_->set_fault(sample::fault::stalled_body, "landsat");
        http_->set_fault(sample::fault::slow_body, "city");
        camera_altitude = 4;
        camera_tilt = -0.8;
        camera_rotation = 5.9;
        for (int i = 0; i < 3; ++i) {
            render_globe(800, 600, false);
            loop_.advance(100ms);
        }
        submit_server_job(
            std::make_shared<package_update_job>(get_link("city_list"), import_cities, nullptr, true), false);
    }
    // Tile bodies the server has begun to send.
    int tile_bodies_started() const {
        int started = 0;
        for (const auto& r : http_->requests()) {
            const auto id = r.params.find("resid");
            started += id != r.params.end() && id->second.starts_with("landsat");
        }
        return started;
    }
    void settle() {
        globe& g = earth_state::instance().the_globe();
        for (int i = 0; i < 20; ++i) {
            render_globe(800, 600, false);
            loop_.advance(100ms);
            std::this_thread::sleep_for(5ms);
        }
        static_cast<tile_pipeline&>(g.stages()).wait_idle();
        loop_.advance(200ms);
    }
};

TEST_F(reset_database_test, user_rows_survive_a_reset_under_load) {
    ASSERT_TRUE(engine_startup(0));
    earth::initialize();
    add_user_rows();
    ASSERT_EQ(user_rows(), 4);
    start_load();
    // Every tile request the reset meets is held open at the server until the reset is waiting for it.
    ASSERT_TRUE(run_until([&] { return tile_bodies_started() > 0; })) << "tile requests reached the server";
    EXPECT_GT(fetches_in_flight_count(), 0u) << "tiles on their way";
    std::atomic<bool> reset_waited{false};
    std::thread releaser([&] {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (db::gate_now().closers == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        reset_waited = db::gate_now().closers != 0;
        http_->release_stalled();
    });
    auto unloads = std::make_shared<std::vector<std::string>>();
    layers_.record([unloads](const std::string& layer, const char* call, layer_load) {
        if (call == std::string("unload")) unloads->push_back(layer);
    });
    reset_database(3);
    releaser.join();
    EXPECT_TRUE(reset_waited) << "the reset waited for the tile requests on their way";
    // The registered layers go in the reset's own order; the fires stay as they are.
    EXPECT_EQ(*unloads, (std::vector<std::string>{"volcanoes", "webcams", "wildfires", "storms", "quakes",
                                                  "weather", "clouds", "sst", "icebergs", "buoys"}));
    http_->clear_faults();
    EXPECT_EQ(user_rows(), 4);
    EXPECT_GT(reference_cities(), 0) << "the earth data came back";
    EXPECT_FALSE(std::filesystem::exists(reset_user_data_path())) << "imported, so no longer needed";
    EXPECT_GT(get_package_time("mirovanta_ndata.tar"), 2400000.0);

    // The engine goes on with the new file: tiles arrive and the threads still use the database.
    settle();
    EXPECT_EQ(user_rows(), 4);
    EXPECT_TRUE(logged("database initialized"));
}

// A reset brings the display settings back to their defaults, the map style among them: the globe then shows
// the standard imagery again instead of the style it showed before.
TEST_F(reset_database_test, after_a_reset_the_globe_shows_the_map_style_of_the_settings) {
    ASSERT_TRUE(engine_startup(0));
    earth::initialize();
    struct style_back {
        ~style_back() { map_style = 0; }
    } back;
    settle();
    ASSERT_EQ(earth_state::instance().the_globe().arrivals_of("mv0_000_00.jpg"), 1);
    map_style = 1;
    set_map_style(1);
    settle();
    const globe& shown = earth_state::instance().the_globe();
    ASSERT_EQ(shown.arrivals_of("mvt0_000_00.jpg"), 1) << "the whole globe in topography";
    reset_database(3);
    ASSERT_EQ(map_style, 0) << "the default style";
    settle();
    EXPECT_EQ(earth_state::instance().the_globe().arrivals_of("mv0_000_00.jpg"), 2)
        << "the whole globe in the standard imagery";
}

// The reset fills its new database from the server: with the server away it refuses, says so, and leaves
// the database, the user's rows and the layers as they were.
TEST_F(reset_database_test, a_reset_with_the_server_away_changes_nothing_and_says_so) {
    ASSERT_TRUE(engine_startup(0));
    earth::initialize();
    add_user_rows();
    const int cities = db::get_connection().execute("select 1 from cities");
    auto unloads = std::make_shared<int>(0);
    layers_.record([unloads](const std::string&, const char* call, layer_load) {
        if (call == std::string("unload")) ++*unloads;
    });
    // The server stays up for the suite's other tests; the reset's check is told it does not answer.
    const kept_values kept{internet_probe};
    internet_probe = [] { return false; };
    notices_.clear();
    reset_database(3);
    EXPECT_EQ(notices_,
              std::vector<std::string>{"Can't make server connection.\nPlease connect and try again."});
    EXPECT_EQ(*unloads, 0) << "no layer was switched off";
    EXPECT_EQ(db::get_connection().execute("select 1 from cities"), cities);
    EXPECT_EQ(user_rows(), 4);
    EXPECT_FALSE(std::filesystem::exists(reset_user_data_path()));
}

TEST_F(reset_database_test, an_interrupted_reset_is_finished_at_the_next_start) {
    ASSERT_TRUE(engine_startup(3));
    add_user_rows();
    std::ostringstream exported;
    ASSERT_TRUE(export_user_settings(db::get_connection(), exported));
    end_run();
    // The reset had saved the user's data and replaced the file when it stopped.
    std::filesystem::remove(dir_ + "/mirovanta2.db");
    {
        std::ofstream out(reset_user_data_path());
        out << exported.str();
    }
    ASSERT_TRUE(engine_startup(3));
    EXPECT_EQ(user_rows(), 4);
    EXPECT_FALSE(std::filesystem::exists(reset_user_data_path()));
}

// A damaged database found at start is replaced as a reset replaces it: the user's rows read from it come
// into the new database after the first start's earth data, whose city display ranges would otherwise take
// the place of the user's.
TEST_F(reset_database_test, a_damaged_databases_user_rows_come_back_at_the_first_start) {
    test_support::scoped_env data_home;
    data_home.set("XDG_DATA_HOME", dir_ + "/data");
    const std::string path = dir_ + "/data/Mirovanta/mirovanta2.db";
    std::filesystem::create_directories(dir_ + "/data/Mirovanta");
    test_support::make_user_database(path);
    test_support::garble_page(path, test_support::middle_leaf(path, "cities"));
    const located_database found = locate_database();
    ASSERT_TRUE(found) << found.database_problem;
    ASSERT_NE(found.database_notice, "");
    ASSERT_TRUE(engine_startup(0));
    EXPECT_TRUE(first_start());
    EXPECT_EQ(test_support::user_rows_in(db::get_connection()), test_support::user_row_count);
    EXPECT_GT(reference_cities(), 0) << "the earth data came";
    EXPECT_FALSE(std::filesystem::exists(reset_user_data_path())) << "imported, so no longer waiting";
}

// Worker threads finish the unit of work they are in and wait while the gate is closed.
TEST(work_gate, closing_waits_for_passes_and_holds_new_ones) {
    auto until = [](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        return done();
    };
    std::atomic<bool> release{false}, closed{false}, late_ran{false}, open_gate{false};
    std::thread worker([&] {
        db::work_pass pass;
        db::work_pass nested;  // a nested unit never waits
        until([&] { return release.load(); });
    });
    ASSERT_TRUE(until([] { return db::gate_now().out == 1; }));
    std::thread closer([&] {
        db::gate_closed gate;
        closed = true;
        until([&] { return open_gate.load(); });
    });
    ASSERT_TRUE(until([] { return db::gate_now().closers == 1; }));
    EXPECT_FALSE(closed) << "the gate waits for the pass that is out";
    release = true;
    worker.join();
    ASSERT_TRUE(until([&] { return closed.load(); }));
    std::thread late([&] {
        db::work_pass pass;
        late_ran = true;
    });
    ASSERT_TRUE(until([] { return db::gate_now().waiting == 1; }));
    EXPECT_FALSE(late_ran) << "no new unit starts while the gate is closed";
    open_gate = true;
    closer.join();
    late.join();
    EXPECT_TRUE(late_ran);
    EXPECT_EQ(db::gate_now().out, 0);
}

}  // namespace
