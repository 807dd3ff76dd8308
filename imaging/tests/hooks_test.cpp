#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/hooks.h"
#include "imaging/place_services.h"
#include "imaging/tests/imaging_hooks_kept.h"

namespace {
bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(imaging_hooks_defaults, are_harmless_and_reported_until_installed) {
    imaging_hooks::reset();
    const auto all = imaging_hooks::hooks_at_default();
    EXPECT_EQ(all.size(), 13u);
    EXPECT_TRUE(listed(all, "zoom_position"));
    EXPECT_TRUE(listed(all, "set_overlay_flag"));
    // The defaults do nothing and find nothing.
    int x = 7, y = 7;
    double depth = 7;
    EXPECT_FALSE(imaging_hooks::vector_to_screen(0, 1, 0, x, y, depth));
    imaging_hooks::set_overlay_flag(4, true);

    imaging_hooks::zoom_position = [] { return 42; };
    imaging_hooks::set_overlay_flag = [](int, bool) {};
    const auto left = imaging_hooks::hooks_at_default();
    EXPECT_EQ(left.size(), 11u);
    EXPECT_FALSE(listed(left, "zoom_position"));
    EXPECT_FALSE(listed(left, "set_overlay_flag"));
    imaging_hooks::reset();
    EXPECT_EQ(imaging_hooks::zoom_position(), 1);
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 13u);
}

TEST(imaging_hooks_defaults, place_services_find_no_place_until_handed_in) {
    imaging_hooks_kept kept;
    places() = place_services{};
    std::string text;
    double latitude = 0, longitude = 0;
    EXPECT_FALSE(places().city_label("PAR", "", text, latitude, longitude));
    EXPECT_TRUE(places().nearest_observation(0, 0, 1e6).empty());
    places().select_city(place_match{});

    place_services mine;
    mine.city_label = [](const std::string&, const std::string&, std::string& t, double&, double&) {
        t = "Paris";
        return true;
    };
    hand_in_place_services(mine);
    EXPECT_TRUE(place_services_handed_in());
    EXPECT_TRUE(places().city_label("PAR", "", text, latitude, longitude));
    EXPECT_EQ(text, "Paris");
}

TEST(imaging_hooks_defaults, the_tests_keeper_puts_every_hook_the_registry_and_the_places_back) {
    imaging_hooks::reset();
    places() = place_services{};
    const std::size_t listed_before = data_layers().layers().size();
    {
        imaging_hooks_kept kept;
        EXPECT_EQ(kept.size(), imaging_hooks::hooks_at_default().size() + 2);
        imaging_hooks::zoom_position = [] { return 42; };
        imaging_hooks::set_tool_mode = [](int) {};
        places().nearest_observation = [](double, double, double) { return std::string("LFPG"); };
        data_layers() = layer_registry();
        EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 11u);
    }
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 13u);
    EXPECT_EQ(imaging_hooks::zoom_position(), 1);
    EXPECT_TRUE(places().nearest_observation(0, 0, 1).empty());
    EXPECT_EQ(data_layers().layers().size(), listed_before);
}
