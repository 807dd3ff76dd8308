#include "engine/earth_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/geo_index.h"
#include "engine/globe.h"
#include "engine/sun_position.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/offline_earth.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_fetch.h"
#include "engine/tile_overlay.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "imaging/tests/test_layers.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "test_support/temp_database.h"

namespace {

class earth_state_test : public ::testing::Test {
  protected:
    void SetUp() override {
        earth_clock = [this] { return now_; };
        shadows = true;
        manual_sun = false;
        overlay_flags = 0;
        earth_state::instance();
    }
    void TearDown() override { end_offline_earth_state(); }

    double now_ = 2461395.5;  // 21 December 2026, 00:00 UTC
    // What the tests and the earth state change goes back as it was once the state has gone.
    view_state_kept view_state_;
    kept_values kept_{earth_clock, redraw_needed, full_redraw_needed};
};

TEST_F(earth_state_test, shadow_darkness_is_clamped_and_derives_the_ramp) {
    const std::pair<float, float> cases[] = {{0.2f, 0.2f}, {-1, 0.4f}, {0.9f, 0.8f}, {0, 0}, {0.8f, 0.8f}};
    for (auto [in, out] : cases) {
        redraw_needed = false;
        set_shadow_darkness(in);
        EXPECT_FLOAT_EQ(shadow_darkness_f, out) << in;
        EXPECT_FLOAT_EQ(static_cast<float>(shadow_darkness), out) << in;
        EXPECT_FLOAT_EQ(night_shade_slope, (1 - out) * 0.5f / 0.15f) << in;
        EXPECT_FLOAT_EQ(night_shade_base, out + (1 - out) * 0.5f) << in;
        EXPECT_TRUE(redraw_needed);
    }
}

TEST_F(earth_state_test, auto_rotation_speed_limits) {
    const struct {
        double in, speed;
        bool rotating;
    } cases[] = {{0.0005, 0, false}, {1, 0.15707964f, true}, {-1, -0.15707964f, true},
                 {0.01, 0.01, true}, {-0.0009, 0, false},    {0.0 / 0.0, 0, false}};
    for (const auto& c : cases) {
        set_auto_rotation_speed(c.in);
        EXPECT_FLOAT_EQ(static_cast<float>(auto_rotation_speed), static_cast<float>(c.speed)) << c.in;
        EXPECT_EQ(auto_rotating, c.rotating) << c.in;
    }
}

TEST_F(earth_state_test, zoom_position_from_altitude) {
    const std::pair<double, int> cases[] = {{minimum_altitude, 1}, {700, 437},       {1600, 1000},
                                            {800.3, 500},          {0.0 / 0.0, 437}, {5000, 1000}};
    for (auto [altitude, position] : cases) {
        camera_altitude = altitude;
        EXPECT_EQ(altitude_to_zoom_position(), position) << altitude;
        EXPECT_EQ(zoom_position, position);
    }
    camera_altitude = default_altitude;
}

TEST_F(earth_state_test, overlay_flag_changes_only_on_change) {
    redraw_needed = false;
    set_overlay_flag(overlay::fires, false);
    EXPECT_FALSE(redraw_needed);
    set_overlay_flag(overlay::fires, true);
    EXPECT_TRUE(redraw_needed);
    EXPECT_EQ(overlay_flags, overlay::fires);
    redraw_needed = false;
    set_overlay_flag(overlay::fires, true);
    EXPECT_FALSE(redraw_needed);
    set_overlay_flag(overlay::cities, true);
    EXPECT_EQ(overlay_flags, overlay::fires | overlay::cities);
    set_overlay_flag(overlay::fires, false);
    EXPECT_EQ(overlay_flags, overlay::cities);
}

TEST_F(earth_state_test, sun_moves_only_after_fifteen_minutes) {
    earth_state& s = earth_state::instance();
    float3 start = sun_direction;
    EXPECT_NEAR(start.x, -std::cos(23.45 * 3.14159265 / 180), 1e-5);
    now_ += 14.0 / 1440;
    s.on_sun_clock();
    EXPECT_EQ(sun_direction.load().z, start.z);
    now_ += 2.0 / 1440;
    s.on_sun_clock();
    EXPECT_NE(sun_direction.load().z, start.z);
    EXPECT_DOUBLE_EQ(s.last_sun_time(), now_);
    // Under a hand-set sun the compositor shades through the rows' sun normals, made by the first draw;
    // they follow every later move of the sun.
    s.set_manual_sun(true);
    std::vector<std::uint16_t> out(64 * 48);
    render_globe(64, 48, false);
    draw_globe(pixel_port{out.data(), 64 * 2, 64, 48});
    s.set_sun_time(now_ + 0.25, false);
    float3 n = s.the_globe().sun_normal(fine_rows / 2);
    EXPECT_NEAR(n.x, -sun_direction.load().x, 1e-3);
    EXPECT_NEAR(n.z, -sun_direction.load().z, 1e-3);
    // A hand-set sun stays where it was put.
    float3 manual = sun_direction;
    now_ += 1;
    s.on_sun_clock();
    EXPECT_EQ(sun_direction.load().z, manual.z);
}

TEST_F(earth_state_test, manual_sun_swaps_burnt_in_shading_for_live_shading) {
    earth_state& s = earth_state::instance();
    overlay_flags = overlay::sun_shading;
    s.set_manual_sun(true);
    EXPECT_TRUE(manual_sun);
    EXPECT_EQ(overlay_flags & overlay::sun_shading, 0);
    s.set_sun_time(now_ + 0.25, true);
    redraw_needed = false;
    s.set_manual_sun(false);
    EXPECT_FALSE(manual_sun);
    EXPECT_EQ(overlay_flags & overlay::sun_shading, overlay::sun_shading);
    EXPECT_TRUE(redraw_needed);
    float3 expected = sun_direction_at(now_);
    EXPECT_FLOAT_EQ(sun_direction.load().x, expected.x);
    // Without the "shadows" setting the overlay bit is left alone.
    shadows = false;
    overlay_flags = 0;
    s.set_manual_sun(true);
    EXPECT_EQ(overlay_flags, 0);
}

// The observations reach every registered layer, in the listed order: the clock's tick before the download,
// the import's follow-up after it (the weather rebuilds its points and icons, a shown webcam layer reloads).
TEST_F(earth_state_test, the_observations_reach_every_registered_layer_in_order) {
    std::vector<std::string> calls;
    registered_test_layers layers;
    for (const char* name : {"weather", "webcams", "buoys"}) {
        layers[name].on_observations_due = [&calls, name] { calls.push_back(std::string(name) + " due"); };
        layers[name].on_observations_arrived = [&calls, name] {
            calls.push_back(std::string(name) + " arrived");
        };
    }
    layer_refresh_task();
    EXPECT_EQ(calls, (std::vector<std::string>{"weather arrived", "webcams arrived", "buoys arrived"}));
    calls.clear();
    earth_state::instance().on_observations_clock();
    EXPECT_EQ(calls, (std::vector<std::string>{"weather due", "webcams due", "buoys due"}));
}

TEST_F(earth_state_test, city_index_from_the_database) {
    test_support::temp_database database("cities.db");
    {
        db::connection c;
        c.open(database.file());
        c.exec("create table cities (ccode text, latitude real, longitude real)");
        c.exec("insert into cities values ('PARIS', 48.85, 2.35), ('SPOLE', -90, 0), ('FIJI', -18, 180)");
        c.close();
    }
    city_index.clear();
    load_city_index();
    int stored = 0;
    for (int i = 0; i < city_index.cell_count(); ++i)
        stored += static_cast<int>(city_index.cell(i).size());
    EXPECT_EQ(stored, 2);  // the south pole lies outside every cell
    load_city_index();     // a rebuild replaces the index
    stored = 0;
    for (int i = 0; i < city_index.cell_count(); ++i)
        stored += static_cast<int>(city_index.cell(i).size());
    EXPECT_EQ(stored, 2);
    EXPECT_STREQ(city_index.cell(city_index.cell_of(48.85, 2.35)).at(0).code, "PARIS");
    EXPECT_STREQ(city_index.cell(city_index.cell_of(-18, -180)).at(0).code, "FIJI");
    // A missing table leaves the index as it was.
    database.switch_to("empty.db");
    load_city_index();
    stored = 0;
    for (int i = 0; i < city_index.cell_count(); ++i)
        stored += static_cast<int>(city_index.cell(i).size());
    EXPECT_EQ(stored, 2);
    city_index.clear();
}

// Quick renders (drags, zoom steps, fly-to) sample every n-th pixel, n growing with the view and never
// below 2; a full render samples every pixel.
TEST_F(earth_state_test, quick_renders_sample_every_nth_pixel) {
    const struct {
        int width, height;
        bool quick;
        int step;
    } cases[] = {{120, 90, true, 2},  {120, 90, false, 1},   {400, 300, true, 2},
                 {700, 700, true, 4}, {1920, 1080, true, 8}, {1920, 1080, false, 1}};
    for (const auto& c : cases) {
        render_globe(c.width, c.height, c.quick);
        EXPECT_EQ(earth_state::instance().the_globe().samples().step(), c.step)
            << c.width << "x" << c.height << (c.quick ? " quick" : "");
    }
}

// Day and night shading changes every pixel's colour: switching it either way asks for a full redraw.
TEST_F(earth_state_test, day_night_switch_asks_for_a_full_redraw) {
    for (const bool on : {true, false, true}) {
        full_redraw_needed = false;
        set_day_night_shading(on);
        EXPECT_TRUE(full_redraw_needed) << on;
        EXPECT_EQ((overlay_flags & overlay::sun_shading) != 0, on);
    }
}

// The shown whole-globe image and what happens to it when overlays or the sun change: overlays burnt in come
// back through the pipeline, a tile to be made afresh is asked for (and waits, the server being unreachable).
class earth_imagery_test : public earth_state_test {
  protected:
    void SetUp() override {
        earth_state_test::SetUp();
        texels_.assign(2700 * 1350, 0x1111);
        show_whole_globe(overlay_flags);
    }
    globe& the_globe() { return earth_state::instance().the_globe(); }
    // The whole-globe image arrives with these overlays burnt in.
    void show_whole_globe(int burnt_in) {
        auto pixels = std::make_shared<tile_pixels>();
        pixels->base = reinterpret_cast<std::uint8_t*>(texels_.data());
        pixels->width = 2700;
        pixels->height = 1350;
        pixels->row_bytes = 2 * 2700;
        pixels->depth = 16;
        tile_address whole(tile_kind::base, 0, 0, 0, 2700, 1350, burnt_in);
        whole.commit_overlays();
        the_globe().post_loaded_tile(tile_image(whole, tile_image::decoded_image(pixels)));
        the_globe().on_arrival_timer();
    }
    // The overlays of the shown whole-globe image once the pipeline has finished with it.
    int shown_overlays() {
        static_cast<tile_pipeline&>(the_globe().stages()).wait_idle();
        the_globe().on_arrival_timer();
        return the_globe().base_set().slot(0).address.applied_overlays;
    }
    // How often the whole-globe image has been asked for.
    long asked_for() {
        const std::string whole = tile_cache_id(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350));
        return std::count_if(the_globe().pending_tiles().begin(), the_globe().pending_tiles().end(),
                             [&](const tile_address& a) { return tile_cache_id(a) == whole; });
    }

    std::vector<std::uint16_t> texels_;
};

// Switching borders, labels, fires, storm or iceberg tracks on burns them into the shown tiles; switching one
// off makes the tiles again without it. City points are shown or hidden by the compositor alone.
TEST_F(earth_imagery_test, overlay_switches_send_the_shown_tiles_back) {
    const struct {
        const char* what;
        int bit;
    } cases[] = {{"country borders", overlay::country_borders},
                 {"state borders", overlay::state_borders},
                 {"plate borders", overlay::plate_borders},
                 {"country labels", overlay::country_labels},
                 {"ocean labels", overlay::ocean_labels},
                 {"fires", overlay::fires},
                 {"storms", overlay::storm_tracks},
                 {"icebergs", overlay::icebergs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_overlay_flag(c.bit, true);
        EXPECT_EQ(shown_overlays(), c.bit) << "burnt into the tile it has";
        const long before = asked_for();
        set_overlay_flag(c.bit, false);
        EXPECT_EQ(asked_for(), before + 1) << "made again without it";
        show_whole_globe(0);
    }
    const long before = asked_for();
    set_overlay_flag(overlay::cities, true);
    EXPECT_EQ(shown_overlays(), 0);
    EXPECT_EQ(asked_for(), before);
}

// When the sun has moved, the shading burnt into the shown tiles is out of date: they are all made again.
TEST_F(earth_imagery_test, a_moved_sun_makes_the_shown_tiles_again) {
    earth_state& s = earth_state::instance();
    long before = asked_for();
    s.set_sun_time(now_ + 0.2, false);
    EXPECT_EQ(asked_for(), before + 1);
    before = asked_for();
    now_ += 1.0 / 48;
    s.on_sun_clock();
    EXPECT_GT(asked_for(), before) << "the sun clock after fifteen minutes";
}

TEST(earth_time, day_span) {
    EXPECT_DOUBLE_EQ(day_span(1, 12, 0, 0), 1.5);
    EXPECT_DOUBLE_EQ(day_span(0, 0, 30, 0), 30.0 / 1440);
    EXPECT_DOUBLE_EQ(day_span(0, 0, 0, 8640), 0.1);
}

}  // namespace
