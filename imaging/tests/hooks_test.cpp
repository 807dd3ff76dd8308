#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/hooks.h"
#include "imaging/tests/imaging_hooks_kept.h"

namespace {
bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(imaging_hooks_defaults, are_harmless_and_reported_until_installed) {
    imaging_hooks::reset();
    const auto all = imaging_hooks::hooks_at_default();
    EXPECT_EQ(all.size(), 41u);
    EXPECT_TRUE(listed(all, "zoom_position"));
    EXPECT_TRUE(listed(all, "city_label"));
    // The defaults do nothing and find nothing.
    int x = 7, y = 7;
    double depth = 7;
    EXPECT_FALSE(imaging_hooks::vector_to_screen(0, 1, 0, x, y, depth));
    std::string text;
    double latitude = 0, longitude = 0;
    EXPECT_FALSE(imaging_hooks::city_label("PAR", "", text, latitude, longitude));
    EXPECT_TRUE(imaging_hooks::nearest_observation(0, 0, 1e6).empty());
    EXPECT_FALSE(imaging_hooks::weather_layer_exists());
    imaging_hooks::load_quakes(0, true);
    imaging_hooks::select_city(place_match{});

    imaging_hooks::zoom_position = [] { return 42; };
    imaging_hooks::city_label = [](const std::string&, const std::string&, std::string&, double&, double&) {
        return true;
    };
    const auto left = imaging_hooks::hooks_at_default();
    EXPECT_EQ(left.size(), 39u);
    EXPECT_FALSE(listed(left, "zoom_position"));
    EXPECT_FALSE(listed(left, "city_label"));
    imaging_hooks::reset();
    EXPECT_EQ(imaging_hooks::zoom_position(), 1);
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 41u);
}

TEST(imaging_hooks_defaults, the_tests_keeper_puts_every_hook_back) {
    imaging_hooks::reset();
    {
        imaging_hooks_kept kept;
        EXPECT_EQ(kept.size(), imaging_hooks::hooks_at_default().size());
        imaging_hooks::zoom_position = [] { return 42; };
        imaging_hooks::unload_fires = [] {};
        EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 39u);
    }
    EXPECT_EQ(imaging_hooks::hooks_at_default().size(), 41u);
    EXPECT_EQ(imaging_hooks::zoom_position(), 1);
}
