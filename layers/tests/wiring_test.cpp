#include "layers/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tests/hooks_kept.h"
#include "imaging/data_layer.h"
#include "imaging/place_services.h"
#include "imaging/tests/test_layers.h"
#include "layers/tests/layer_hooks_kept.h"
#include "store/services.h"

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void expect_same_button(const tool_bar_switch* got, const std::optional<tool_bar_switch>& want) {
    ASSERT_EQ(got != nullptr, want.has_value());
    if (!got) return;
    EXPECT_EQ(got->row, want->row);
    EXPECT_EQ(got->column, want->column);
    EXPECT_STREQ(got->icon, want->icon);
    EXPECT_STREQ(got->hide_key, want->hide_key);
    EXPECT_STREQ(got->show_key, want->show_key);
    EXPECT_EQ(got->busy_cursor, want->busy_cursor);
}

// What the tool bar, the settings panel, the start-up and the reset find in the registry is what each layer
// registers: the table the controls' and the engine's tests run against.
TEST(layer_wiring, every_data_layer_registers_once_in_start_up_order_with_its_switches) {
    // The package follow-ups and the settings import the layers answer for the store.
    store_services store;
    add_layer_store_services(store);
    EXPECT_EQ(unset_services(store).size(), listed_services(store) - 3);
    for (const char* n : {"cities_reload", "forecast_points_reload", "refresh_weather_city_icons"})
        EXPECT_FALSE(holds(unset_services(store), n)) << n;
    {
        hooks_kept kept;
        layer_hooks_kept layers_kept;
        data_layers() = layer_registry();
        install_layer_hooks();
        install_layer_hooks();
        const std::vector<test_layer_values> table = program_layer_table();
        const std::vector<data_layer*>& listed = data_layers().layers();
        ASSERT_EQ(listed.size(), table.size()) << "registering twice lists each layer once";
        for (std::size_t i = 0; i < table.size(); ++i) {
            const test_layer_values& want = table[i];
            const data_layer& got = *listed[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name(), want.name);
            EXPECT_EQ(&got.shown(), want.shown);
            EXPECT_STREQ(got.loading_status(), want.loading_status);
            EXPECT_EQ(got.reset_unload_order(), want.reset_unload_order);
            EXPECT_EQ(got.screen_saver_switch(), want.screen_saver_switch);
            EXPECT_EQ(got.units_order(), want.units_order);
            if (want.settings_row)
                EXPECT_STREQ(got.settings_row(), want.settings_row);
            else
                EXPECT_EQ(got.settings_row(), nullptr);
            expect_same_button(got.tool_bar_button(), want.button);
        }
        // The reset unloads the volcanoes, webcams, wildfires, storms, earthquakes, weather, clouds, sea
        // temperature, icebergs and buoys, in that order, and leaves the fires loaded.
        std::vector<std::string> unloads;
        for (const data_layer* l : data_layers().reset_unloads())
            unloads.emplace_back(l->name());
        EXPECT_EQ(unloads, (std::vector<std::string>{"volcanoes", "webcams", "wildfires", "storms", "quakes",
                                                     "weather", "clouds", "sst", "icebergs", "buoys"}));
        // Only the legends of the animated layers.
        for (const data_layer* l : listed)
            EXPECT_EQ(const_cast<data_layer*>(l)->make_legend() != nullptr,
                      l->name() == "clouds" || l->name() == "sst")
                << l->name();
        EXPECT_TRUE(place_services_handed_in());
    }
    EXPECT_TRUE(data_layers().layers().empty()) << "the keeper put the registry back";
}

}  // namespace
