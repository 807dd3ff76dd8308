#include "engine/wiring.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/hooks.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/offline_earth.h"
#include "engine/tests/view_state_kept.h"
#include "foundation/db/database.h"
#include "imaging/hooks.h"
#include "platform/os/browser.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/services.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// What the shell and the data layers answer; the engine serves every other store service.
const std::vector<std::string> store_services_left_to_others = {
    "cities_reload",   "forecast_points_reload",     "make_splash_window", "proxy_credentials_dialog",
    "question_dialog", "refresh_weather_city_icons",
};

// What the view and the data layers install into the in-view controls; the engine serves the rest.
const std::vector<std::string> imaging_hooks_left_to_others = {

    "load_quakes",         "unload_quakes",        "load_storms",
    "unload_storms",       "rebuild_storm_icons",  "load_weather",
    "unload_weather",      "weather_layer_exists", "update_city_observation",
    "rebuild_city_window", "select_city",          "city_label",
    "nearest_observation", "load_webcams",         "unload_webcams",
    "load_volcanoes",      "unload_volcanoes",     "load_icebergs",
    "unload_icebergs",     "load_buoys",           "unload_buoys",
    "refresh_buoy_popup",  "load_fires",           "unload_fires",
};

TEST(wiring, every_hook_starts_at_its_default) {
    EXPECT_EQ(engine_hooks_at_default().size(), 28u);
    // What the tests keep while they change hooks: every one of them, and the engine's services.
    EXPECT_EQ(engine_hooks_kept().size(), engine_hooks_at_default().size() + 1);
}

TEST(wiring, the_engine_serves_every_store_hook_but_those_of_the_shell_and_the_layers) {
    store_services store;
    add_engine_store_services(store);
    EXPECT_EQ(sorted(unset_services(store)), sorted(store_services_left_to_others));
    {
        hooks_kept kept;
        wire_engine();
        EXPECT_EQ(sorted(imaging_hooks::hooks_at_default()), sorted(imaging_hooks_left_to_others));
        wire_engine();
        EXPECT_EQ(sorted(imaging_hooks::hooks_at_default()), sorted(imaging_hooks_left_to_others))
            << "wiring twice";
    }
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 41u) << "the keeper put every wired hook back";
    EXPECT_EQ(engine_hooks_at_default().size(), 28u);
}

TEST(wiring, installed_hooks_answer_from_the_engine) {
    char pattern[] = "/tmp/mv_wiring_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string saved_path = db::database_path();
    db::set_database_path(std::string(pattern) + "/wiring.db");
    create_schema(db::get_connection());
    hooks_kept kept;
    view_state_kept view_state;
    wire_engine();
    store_services engine_answers;
    add_engine_store_services(engine_answers);
    engine_start_mode = 3;
    presentation_mode = true;
    EXPECT_EQ(engine_answers.engine_start_mode(), 3);
    EXPECT_TRUE(engine_answers.presentation_mode());

    // Kiosk mode, as the settings hold it, keeps web links closed.
    int opened = 0;
    set_process_spawner([&](const std::vector<std::string>&) { return ++opened > 0; });
    kiosk_mode = true;
    open_url("http://127.0.0.1/page");
    EXPECT_EQ(opened, 0);
    kiosk_mode = false;
    open_url("http://127.0.0.1/page");
    EXPECT_EQ(opened, 1);
    set_process_spawner(nullptr);

    EXPECT_FALSE(engine_answers.camera_snapshot().has_value()) << "no camera while there is no globe";
    int px = 0, py = 0;
    double depth = 0;
    EXPECT_FALSE(imaging_hooks::latlon_to_screen(0, 0, 1, px, py, depth))
        << "nothing projects without a globe";
    earth_state::instance();
    camera_rotation = 1.25;
    camera_tilt = -0.5;
    camera_altitude = 42;
    auto_rotation_speed = 0.01;
    auto camera = engine_answers.camera_snapshot();
    ASSERT_TRUE(camera.has_value());
    EXPECT_EQ(camera->rotation, 1.25);
    EXPECT_EQ(camera->tilt, -0.5);
    EXPECT_EQ(camera->altitude, 42);
    EXPECT_EQ(camera->rotation_speed, 0.01);

    // The controls move the camera within its range and see the globe's projection.
    imaging_hooks::set_camera_altitude(5000);
    EXPECT_EQ(camera_altitude, maximum_altitude);
    imaging_hooks::set_camera_altitude(std::nan(""));
    EXPECT_EQ(camera_altitude, default_altitude);
    camera_rotation = camera_tilt = 0;
    render_globe(200, 150, false);
    ASSERT_TRUE(imaging_hooks::latlon_to_screen(0, 0, 1, px, py, depth)) << "the view centre faces 0, 0";
    EXPECT_NEAR(px, 100, 1);
    EXPECT_NEAR(py, 75, 1);
    imaging_hooks::update_zoom_position();
    EXPECT_EQ(imaging_hooks::zoom_position(), altitude_to_zoom_position());

    // Tiles wait for the connection; the monitor's report sends them.
    globe& g = earth_state::instance().the_globe();
    g.request_tile(tile_address(tile_kind::base, 3, 5, 2, 2700, 300));
    ASSERT_FALSE(g.pending_tiles().empty());
    engine_answers.globe_on_connected();
    EXPECT_TRUE(g.pending_tiles().empty());
    EXPECT_TRUE(g.connected());
    end_offline_earth_state();
    db::close_all_connections();
    db::set_database_path(saved_path);
    std::filesystem::remove_all(pattern);
}

// A write on any thread that finds the disk full reaches the user as the shell's notice, on the UI thread,
// naming the database's folder.
TEST(wiring, a_full_disk_is_told_to_the_user_on_the_ui_thread) {
    hooks_kept kept;
    headless_loop loop;
    ui_loop* const previous_loop = current_ui_loop();
    set_current_ui_loop(&loop);
    std::vector<std::string> shown;
    std::thread::id shown_on;
    test_engine_services().message_dialog = [&](const std::string& text, int) {
        shown.push_back(text);
        shown_on = std::this_thread::get_id();
    };
    wire_engine();
    db::reset_no_room_notice();
    std::thread worker([] { db::note_no_room("/media/full/Mirovanta/mirovanta2.db"); });
    worker.join();
    while (loop.run_once()) {
    }
    db::set_no_room_handler(nullptr);
    db::reset_no_room_notice();
    set_current_ui_loop(previous_loop);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], no_room_text("/media/full/Mirovanta"));
    EXPECT_NE(shown[0].find("\n/media/full/Mirovanta\n"), std::string::npos);
    EXPECT_EQ(shown_on, std::this_thread::get_id());
}

}  // namespace
