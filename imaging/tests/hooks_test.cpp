/*
 * Checks the hooks imaging code reaches through globals. Default place services answer nothing
 * until real ones are handed in. The test keeper puts the layer registry and the place services
 * back when it leaves scope. A world or sprite with no view falls back to a view that projects
 * nothing and ignores commands.
 */
#include <gtest/gtest.h>

#include "imaging/place_services.h"
#include "imaging/sprite.h"
#include "imaging/tests/imaging_hooks_kept.h"

TEST(imaging_hooks_defaults, place_services_find_no_place_until_handed_in) {
    imaging_hooks_kept kept;
    // Starts from default-built services, so the checks below see the defaults rather than
    // whatever an earlier test left.
    places() = place_services{};
    std::string text;
    double latitude = 0, longitude = 0;
    EXPECT_FALSE(places().city_label("PAR", "", text, latitude, longitude));
    EXPECT_TRUE(places().nearest_observation(0, 0, 1e6).empty());
    places().select_city(place_match{});
    EXPECT_FALSE(places().close_city_window()) << "no window to close";

    place_services mine;
    mine.city_label = [](const std::string&, const std::string&, std::string& t, double&, double&) {
        t = "Paris";
        return true;
    };
    // Only city_label is set here; handing the services in flips place_services_handed_in() to
    // true.
    hand_in_place_services(mine);
    EXPECT_TRUE(place_services_handed_in());
    EXPECT_TRUE(places().city_label("PAR", "", text, latitude, longitude));
    EXPECT_EQ(text, "Paris");
}

TEST(imaging_hooks_defaults, the_tests_keeper_puts_the_registry_and_the_places_back) {
    places() = place_services{};
    const std::size_t listed_before = data_layers().layers().size();
    {
        imaging_hooks_kept kept;
        // The keeper holds two values, the layer registry and the place services, and restores
        // both at the closing brace.
        EXPECT_EQ(kept.size(), 2u);
        places().nearest_observation = [](double, double, double) { return std::string("LFPG"); };
        data_layers() = layer_registry();
    }
    EXPECT_TRUE(places().nearest_observation(0, 0, 1).empty());
    EXPECT_EQ(data_layers().layers().size(), listed_before);
}

// Controls made in a world over no view drive nothing and place nothing: icons and markers stay hidden.
TEST(no_view_services, project_nothing_and_switch_nothing) {
    sprite_world world;
    view_services& view = world.view();
    EXPECT_EQ(&view, &no_view());
    EXPECT_EQ(view.zoom_position(), 1);
    int x = 7, y = 7;
    double depth = 7;
    // A failed projection leaves its outputs as they were, which the sevens check below.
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
