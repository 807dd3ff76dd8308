#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/earth_state.h"
#include "engine/globe.h"
#include "engine/tests/offline_earth.h"
#include "platform/ui_loop/headless_loop.h"

namespace {

using namespace std::chrono_literals;

class globe_timers : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_ui_loop();
        set_current_ui_loop(&loop_);
    }
    // The earth state's start reaches the connection monitor, whose timers run on this loop: it goes with
    // the loop.
    void TearDown() override {
        end_offline_earth_state();
        set_current_ui_loop(previous_);
    }

    headless_loop loop_{true};
    ui_loop* previous_ = nullptr;
};

// Tiles posted by pipeline threads reach their sets on the UI thread's next 0.1 s tick.
TEST_F(globe_timers, arrivals_are_drained_every_tenth_of_a_second) {
    globe g;
    std::vector<std::uint16_t> texels(2700 * 1350, 0x1234);
    auto pixels = std::make_shared<tile_pixels>();
    pixels->base = reinterpret_cast<std::uint8_t*>(texels.data());
    pixels->width = 2700;
    pixels->height = 1350;
    pixels->row_bytes = 5400;
    pixels->depth = 16;
    std::thread pipeline(
        [&] { g.post_loaded_tile(tile_image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), pixels)); });
    pipeline.join();
    loop_.run_until_idle();
    EXPECT_TRUE(g.base_set().rows().empty());
    redraw_needed = false;
    loop_.advance(100ms);
    EXPECT_EQ(g.base_set().rows().size(), 1350u);
    EXPECT_EQ(g.base_row(700000).base_node->lookup16(0), 0x1234);
    EXPECT_TRUE(redraw_needed);
}

// The sun clock looks every 5 s and moves the sun once 15 minutes have passed.
TEST_F(globe_timers, sun_clock_runs_on_the_ui_loop) {
    auto saved_now = earth_clock;
    double now = 2461395.5;
    earth_clock = [&] { return now; };
    earth_state::instance();
    float3 start = sun_direction;
    now += 20.0 / 1440;
    loop_.advance(4900ms);
    EXPECT_EQ(sun_direction.load().z, start.z);
    loop_.advance(200ms);
    EXPECT_NE(sun_direction.load().z, start.z);
    destroy_earth_state();
    earth_clock = saved_now;
}

}  // namespace
