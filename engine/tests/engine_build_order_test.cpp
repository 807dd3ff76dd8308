// The engine built as the application's start-up builds it: the globe asks for its first tiles while it is
// made, and they must reach it through its pipeline, each once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/earth_initialize.h"
#include "engine/earth_state.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/tile_pipeline.h"
#include "store/connection_monitor.h"

namespace {

using namespace std::chrono_literals;

class engine_build_order : public engine_lifecycle {
  protected:
    // Runs the UI loop in 0.1 s steps, with a full render each time, until done or 60 s have passed.
    bool render_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            render_globe(320, 240, false);
            loop_.advance(100ms);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
};

TEST_F(engine_build_order, the_stars_show_and_every_whole_globe_tile_arrives_once) {
    ASSERT_TRUE(engine_startup(0));
    show_stars = true;
    earth::initialize();
    globe& g = earth_state::instance().the_globe();
    ASSERT_TRUE(render_until([&] { return !g.star_set().rows().empty() && !g.base_set().rows().empty(); }))
        << "the star tile and the whole-globe image reach their sets";
    EXPECT_NE(g.star_row(600).base_node, nullptr);

    // More full renders while nothing new is wanted: nothing goes through the pipeline again.
    for (int i = 0; i < 10; ++i) {
        render_globe(320, 240, false);
        loop_.advance(100ms);
    }
    static_cast<tile_pipeline&>(g.stages()).wait_idle();
    loop_.advance(200ms);
    EXPECT_EQ(g.arrivals_of("mv0_stars.jpg"), 1);
    EXPECT_EQ(g.arrivals_of(tile_cache_id(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350))), 1);
}

}  // namespace
