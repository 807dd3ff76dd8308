#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/hooks.h"
#include "imaging/sprite.h"
#include "imaging/tests/imaging_hooks_kept.h"

namespace {
bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(imaging_hooks_defaults, are_harmless_and_reported_until_installed) {
    imaging_hooks::reset();
    const auto all = imaging_hooks::hooks_at_default();
    EXPECT_EQ(all.size(), 28u);
    EXPECT_TRUE(listed(all, "weather_layer_exists"));
    EXPECT_TRUE(listed(all, "city_label"));
    // The defaults do nothing and find nothing.
    std::string text;
    double latitude = 0, longitude = 0;
    EXPECT_FALSE(imaging_hooks::city_label("PAR", "", text, latitude, longitude));
    EXPECT_TRUE(imaging_hooks::nearest_observation(0, 0, 1e6).empty());
    EXPECT_FALSE(imaging_hooks::weather_layer_exists());
    imaging_hooks::load_quakes(0, true);
    imaging_hooks::select_city(place_match{});

    imaging_hooks::weather_layer_exists = [] { return true; };
    imaging_hooks::city_label = [](const std::string&, const std::string&, std::string&, double&, double&) {
        return true;
    };
    const auto left = imaging_hooks::hooks_at_default();
    EXPECT_EQ(left.size(), 26u);
    EXPECT_FALSE(listed(left, "weather_layer_exists"));
    EXPECT_FALSE(listed(left, "city_label"));
    imaging_hooks::reset();
    EXPECT_FALSE(imaging_hooks::weather_layer_exists());
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 28u);
}

TEST(imaging_hooks_defaults, the_tests_keeper_puts_every_hook_back) {
    imaging_hooks::reset();
    {
        imaging_hooks_kept kept;
        EXPECT_EQ(kept.size(), imaging_hooks::hooks_at_default().size());
        imaging_hooks::weather_layer_exists = [] { return true; };
        imaging_hooks::unload_fires = [] {};
        EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 26u);
    }
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 28u);
    EXPECT_FALSE(imaging_hooks::weather_layer_exists());
}

// Controls made in a world over no view drive nothing and place nothing: icons and markers stay hidden.
TEST(no_view_services, project_nothing_and_switch_nothing) {
    sprite_world world;
    view_services& view = world.view();
    EXPECT_EQ(&view, &no_view());
    EXPECT_EQ(view.zoom_position(), 1);
    int x = 7, y = 7;
    double depth = 7;
    EXPECT_FALSE(view.vector_to_screen(0, 1, 0, x, y, depth));
    EXPECT_FALSE(view.latlon_to_screen(0, 0, 1, x, y, depth));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    view.set_camera_altitude(5000);
    view.set_tool_mode(view_tool::zoom_in);
    view.request_redraw(true);
    sprite loose(nullptr);
    EXPECT_EQ(&loose.view(), &no_view()) << "a sprite without a world drives no view";
}
