// A headless view over the real globe: the sample server in-process on loopback, a fresh database filled
// from the earth-data package, the earth state with its globe, tile pipeline and timers on a manual-clock
// UI loop, and a recording set of controls. Modifier and arrow keys are pressed through a key set.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/headless_view.h"
#include "engine/tests/engine_test_layers.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_fetch.h"
#include "engine/tile_pipeline.h"
#include "engine/view_controls.h"
#include "foundation/db/database.h"
#include "platform/os/cursor.h"
#include "platform/os/keys.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/earth_data.h"
#include "test_support/globe_services.h"
#include "test_support/sample_site.h"
#include "test_support/temp_database.h"

// Controls that remember what the view asked of them.
struct recording_controls : view_controls {
    std::vector<std::string> hover_places, selected_places;
    int hints = 0, status_placed = 0, icons_updated = 0;
    std::vector<std::string> added, removed;
    std::string nearest;  // the code nearest_city answers, when set
    int counter = 0;

    void set_hover_place(const std::string& code) override { hover_places.push_back(code); }
    void set_selected_place(const std::string& code) override { selected_places.push_back(code); }
    void show_hints() override { ++hints; }
    void place_status(point) override { ++status_placed; }
    void update_map_icons() override { ++icons_updated; }
    near_place nearest_city(double, double, double) override { return {nearest, 1, 0, 0}; }
    std::string make(const std::string& kind) {
        added.push_back(kind + std::to_string(++counter));
        return added.back();
    }
    std::string add_waypoint_icon(lat_lon, const std::string& label) override {
        return make("w:" + label + ":");
    }
    std::string add_distance_icon(lat_lon) override { return make("d"); }
    std::string add_grid_label_icon(lat_lon, const std::string& text) override {
        return make("g:" + text + ":");
    }
    void remove_icon(const std::string& name) override { removed.push_back(name); }
};

class globe_view_test : public sample_site_test {
  protected:
    static void SetUpTestSuite() {
        sample_site_test::SetUpTestSuite();
        previous_loop_ = current_ui_loop();
        loop_ = new headless_loop(true);
        set_current_ui_loop(loop_);
        database_ = new test_support::temp_database("mirovanta2.db");
        dir_ = database_->folder();
        open_site_database();
        test_support::start_globe_services();
        load_earth_data();
        connection_state = conn_connected;
        earth_state::instance().the_globe().flush_pending_tiles();
    }
    static void TearDownTestSuite() {
        destroy_earth_state();
        test_support::stop_globe_services();
        set_current_ui_loop(previous_loop_);
        delete loop_;
        delete database_;
        database_ = nullptr;
        sample_site_test::TearDownTestSuite();
    }

    void SetUp() override {
        reset_app_settings_variables();
        camera_rotation = 0;
        camera_tilt = 0;
        camera_altitude = default_altitude;
        set_auto_rotation_speed(0);
        redraw_needed = full_redraw_needed = false;
        auto controls = std::make_unique<recording_controls>();
        controls_ = controls.get();
        set_current_controls(std::move(controls));
        set_key_state_reader([this](int key) { return keys_.count(key) != 0; });
        set_cursor_hook([this](cursor_kind kind) { cursor_kinds_.push_back(kind); });
        view_ = std::make_unique<headless_view>();
        view_->set_clock([this] { return ticks_; });
        view_->set_view_size({width, height});
        loop_->run_until_idle();
    }
    void TearDown() override {
        view_.reset();
        set_current_controls(nullptr);
        set_key_state_reader({});
        set_cursor_hook({});
        set_auto_rotation_speed(0);
    }

    point centre() const { return {width / 2, height / 2}; }

    // Lets the tiles the last render asked for arrive: downloads, pipeline and the arrival timer, until
    // nothing is in flight (bounded, for a server that never answers).
    void settle_tiles() {
        using namespace std::chrono_literals;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3000 && fetches_in_flight_count() != 0; ++i) {
                loop_->advance(100ms);
                std::this_thread::sleep_for(5ms);
            }
            if (tile_pipeline* p = tile_pipeline::instance()) p->wait_idle();
            loop_->advance(200ms);
        }
    }

    // What a test installs for the view (projections, layers) goes when the test ends, and the camera and
    // the pyramid's place under it are put back as they were.
    hooks_kept hooks_;
    // The program's data layers, whose buttons the view's tool bar shows.
    engine_test_layers layers_;
    view_state_kept view_state_;
    static constexpr int width = 640;
    static constexpr int height = 480;
    static inline headless_loop* loop_ = nullptr;
    static inline ui_loop* previous_loop_ = nullptr;
    static inline test_support::temp_database* database_ = nullptr;
    static inline std::string dir_;
    std::unique_ptr<headless_view> view_;
    recording_controls* controls_ = nullptr;
    std::set<int> keys_;
    std::vector<cursor_kind> cursor_kinds_;
    std::uint64_t ticks_ = 1000;
};
