/*
 * Tests that wiring the engine installs its store services and hooks. One test compares the store
 * services left unset with a fixed list. A second checks that the installed services read engine
 * globals when called: start mode, presentation mode, kiosk mode through a replaceable process
 * spawner, the camera, and the sending of pending tiles on connection. A third sends a full-disk
 * note from a worker thread and expects one message dialog on the thread that drains the UI loop.
 * Globals changed by hand, such as the spawner and the current UI loop, are put back before each
 * test ends.
 */
#include "engine/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/offline_earth.h"
#include "engine/tests/view_state_kept.h"
#include "foundation/db/database.h"
#include "platform/os/browser.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/services.h"
#include "test_support/temp_database.h"

namespace {

// Sorting both lists makes the comparison ignore the order in which unset_services reports names.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// What the shell and the data layers answer; the engine serves every other store service.
const std::vector<std::string> store_services_left_to_others = {
    "cities_reload",   "forecast_points_reload",     "make_splash_window", "proxy_credentials_dialog",
    "question_dialog", "refresh_weather_city_icons", "user_rows_replaced",
};

// A store filled only by the engine must leave exactly the listed services unset, so any store
// service the engine does not add, or any listed one it starts to add, makes the lists differ.
TEST(wiring, the_engine_serves_every_store_service_but_those_of_the_shell_and_the_layers) {
    store_services store;
    add_engine_store_services(store);
    EXPECT_EQ(sorted(unset_services(store)), sorted(store_services_left_to_others));
}

// The globals are set after the services were added and are still seen, so the services read
// engine state at each call rather than copying it when installed.
TEST(wiring, installed_services_answer_from_the_engine) {
    test_support::temp_database database("wiring.db");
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
    // The spawner counts each call and reports success, so `opened` counts exactly the links that
    // got past kiosk mode.
    set_process_spawner([&](const std::vector<std::string>&) { return ++opened > 0; });
    kiosk_mode = true;
    open_url("http://127.0.0.1/page");
    EXPECT_EQ(opened, 0);
    kiosk_mode = false;
    open_url("http://127.0.0.1/page");
    EXPECT_EQ(opened, 1);
    // Clearing the spawner keeps the lambda, which refers to the local `opened`, from outliving
    // this test.
    set_process_spawner(nullptr);

    EXPECT_FALSE(engine_answers.camera_snapshot().has_value()) << "no camera while there is no globe";
    // Creating the earth state is what lets camera_snapshot answer; the camera globals set next
    // come back unchanged in the snapshot.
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

    // Tiles wait for the connection; the monitor's report sends them.
    globe& g = earth_state::instance().the_globe();
    // Requested before globe_on_connected, the tile stays in pending_tiles until the connected
    // call sends it.
    g.request_tile(tile_address(tile_kind::base, 3, 5, 2, 2700, 300));
    ASSERT_FALSE(g.pending_tiles().empty());
    engine_answers.globe_on_connected();
    EXPECT_TRUE(g.pending_tiles().empty());
    EXPECT_TRUE(g.connected());
    end_offline_earth_state();
}

// A write on any thread that finds the disk full reaches the user as the shell's notice, on the UI thread,
// naming the database's folder.
TEST(wiring, a_full_disk_is_told_to_the_user_on_the_ui_thread) {
    hooks_kept kept;
    headless_loop loop;
    ui_loop* const previous_loop = current_ui_loop();
    // Making the headless loop current gives the test a UI loop it drains by hand with run_once.
    set_current_ui_loop(&loop);
    std::vector<std::string> shown;
    std::thread::id shown_on;
    test_engine_services().message_dialog = [&](const std::string& text, int) {
        shown.push_back(text);
        shown_on = std::this_thread::get_id();
    };
    wire_engine();
    // The notice state is reset on both sides so another test's full-disk note cannot change how
    // many dialogs appear here.
    db::reset_no_room_notice();
    std::thread worker([] { db::note_no_room("/media/full/Mirovanta/mirovanta2.db"); });
    worker.join();
    // The worker was joined first, so anything it posted is already queued, and the loop runs
    // until it has nothing left.
    while (loop.run_once()) {
    }
    db::set_no_room_handler(nullptr);
    db::reset_no_room_notice();
    set_current_ui_loop(previous_loop);
    ASSERT_EQ(shown.size(), 1u);
    // The dialog names the folder with the file name stripped, and the folder stands on a line of
    // its own.
    EXPECT_EQ(shown[0], no_room_text("/media/full/Mirovanta"));
    EXPECT_NE(shown[0].find("\n/media/full/Mirovanta\n"), std::string::npos);
    EXPECT_EQ(shown_on, std::this_thread::get_id());
}

}  // namespace
