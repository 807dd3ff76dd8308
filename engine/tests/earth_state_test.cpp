#include "engine/earth_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/geo_index.h"
#include "engine/hooks.h"
#include "engine/sun_position.h"
#include "foundation/db/database.h"
#include "store/app_settings.h"

namespace {

class earth_state_test : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_now_ = earth_clock;
        earth_clock = [this] { return now_; };
        shadows = true;
        manual_sun = false;
        overlay_flags = 0;
        earth_state::instance();
    }
    void TearDown() override {
        set_shadow_darkness(0.5f);
        shadow_darkness = 0.4;
        destroy_earth_state();
        earth_clock = saved_now_;
        shadows = false;
        manual_sun = false;
        overlay_flags = 0;
        redraw_needed = full_redraw_needed = false;
    }

    double now_ = 2461395.5;  // 21 December 2026, 00:00 UTC
    std::function<double()> saved_now_;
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
    EXPECT_EQ(sun_direction.z, start.z);
    now_ += 2.0 / 1440;
    s.on_sun_clock();
    EXPECT_NE(sun_direction.z, start.z);
    EXPECT_DOUBLE_EQ(s.last_sun_time(), now_);
    // The base rows follow the sun.
    float3 n = s.the_globe().base_row(fine_rows / 2).sun_normal;
    EXPECT_NEAR(n.x, -sun_direction.x, 1e-3);
    // A hand-set sun stays where it was put.
    s.set_manual_sun(true);
    float3 manual = sun_direction;
    now_ += 1;
    s.on_sun_clock();
    EXPECT_EQ(sun_direction.z, manual.z);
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
    EXPECT_FLOAT_EQ(sun_direction.x, expected.x);
    // Without the "shadows" setting the overlay bit is left alone.
    shadows = false;
    overlay_flags = 0;
    s.set_manual_sun(true);
    EXPECT_EQ(overlay_flags, 0);
}

TEST_F(earth_state_test, layer_refresh_task_reloads_weather_and_shown_webcams) {
    std::vector<std::string> calls;
    auto saved_points = engine_hooks::load_observation_points;
    auto saved_exists = engine_hooks::weather_layer_exists;
    auto saved_remove = engine_hooks::remove_city_icons;
    auto saved_create = engine_hooks::create_city_icons;
    auto saved_shown = engine_hooks::webcams_shown;
    auto saved_unload = engine_hooks::unload_webcams;
    auto saved_load = engine_hooks::load_webcams;
    engine_hooks::load_observation_points = [&] { calls.push_back("points"); };
    engine_hooks::weather_layer_exists = [] { return true; };
    engine_hooks::remove_city_icons = [&] { calls.push_back("remove"); };
    engine_hooks::create_city_icons = [&] { calls.push_back("create"); };
    engine_hooks::webcams_shown = [] { return true; };
    engine_hooks::unload_webcams = [&] { calls.push_back("unload"); };
    engine_hooks::load_webcams = [&](double delay) { calls.push_back("load " + std::to_string(int(delay))); };
    layer_refresh_task();
    EXPECT_EQ(calls, (std::vector<std::string>{"points", "remove", "create", "unload", "load 172800"}));
    engine_hooks::load_observation_points = saved_points;
    engine_hooks::weather_layer_exists = saved_exists;
    engine_hooks::remove_city_icons = saved_remove;
    engine_hooks::create_city_icons = saved_create;
    engine_hooks::webcams_shown = saved_shown;
    engine_hooks::unload_webcams = saved_unload;
    engine_hooks::load_webcams = saved_load;
}

TEST_F(earth_state_test, city_index_from_the_database) {
    char pattern[] = "/tmp/earth_state_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    {
        db::connection c;
        c.open(dir + "/cities.db");
        c.exec("create table cities (ccode text, latitude real, longitude real)");
        c.exec("insert into cities values ('PARIS', 48.85, 2.35), ('SPOLE', -90, 0), ('FIJI', -18, 180)");
        c.close();
    }
    std::string saved_path = db::database_path();
    db::set_database_path(dir + "/cities.db");
    db::close_thread_connection();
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
    db::close_thread_connection();
    db::set_database_path(dir + "/empty.db");
    load_city_index();
    stored = 0;
    for (int i = 0; i < city_index.cell_count(); ++i)
        stored += static_cast<int>(city_index.cell(i).size());
    EXPECT_EQ(stored, 2);
    db::close_thread_connection();
    db::set_database_path(saved_path);
    city_index.clear();
    std::filesystem::remove_all(dir);
}

TEST(earth_time, day_span) {
    EXPECT_DOUBLE_EQ(day_span(1, 12, 0, 0), 1.5);
    EXPECT_DOUBLE_EQ(day_span(0, 0, 30, 0), 30.0 / 1440);
    EXPECT_DOUBLE_EQ(day_span(0, 0, 0, 8640), 0.1);
}

}  // namespace
