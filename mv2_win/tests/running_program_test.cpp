// The program as its start-up wires and starts it, in this process: the application's one wiring call, the
// engine's start-up against the sample server, and the engine core over a view without a window, with the
// program's own data layers. The observation clock runs and its refresh reaches the weather layer; a database
// reset leaves every layer, overlay, grid label, button and check box as the settings it brings back say.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/grid_labels.h"
#include "engine/headless_view.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/view_sprite_controls.h"
#include "imaging/data_layer.h"
#include "imaging/icon_sprite.h"
#include "imaging/map_icons.h"
#include "imaging/settings_panel.h"
#include "imaging/tool_bar.h"
#include "layers/tests/layer_hooks_kept.h"
#include "layers/weather_layer.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/window_services.h"
#include "platform/os/cursor.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/server_session.h"
#include "store/services.h"

namespace {

using namespace std::chrono_literals;

int observation_points_known() {
    const geo_index& points = weather::observation_points();
    int n = 0;
    for (int cell = 0; cell < points.cell_count(); ++cell)
        n += static_cast<int>(points.cell(cell).size());
    return n;
}

class running_program_test : public engine_lifecycle {
  protected:
    void SetUp() override {
        engine_lifecycle::SetUp();
        // The program's own layers in place of the stand-ins (which the fixture puts back afterwards).
        data_layers() = layer_registry();
        forget_service_gives();
        wire_application();
        // What needs the toolkit: no splash window, cursor or keyboard in this process, and notices recorded.
        store_services_holder().for_tests().make_splash_window =
            standalone_store_services().make_splash_window;
        test_engine_services().message_dialog = [this](const std::string& text, int) {
            notices_.push_back(text);
        };
        set_cursor_hook(nullptr);
        set_key_state_reader([](int) { return false; });
    }
    void TearDown() override {
        delete settings_panel_instance;
        core_.reset();
        for (data_layer* layer : data_layers().layers())
            layer->unload();
        clear_grid_labels();
        engine_lifecycle::TearDown();
        forget_service_gives();
    }

    // The first start against the sample server, then the engine core over a view of 800 x 600.
    void start_program() {
        ASSERT_TRUE(engine_startup(0)) << (notices_.empty() ? "" : notices_.front());
        core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
        core_->set_view_size(800, 600);
        ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
    }
    tool_bar& tools() { return static_cast<view_sprite_controls&>(current_controls()).tools(); }

    layer_hooks_kept layer_hooks_;
    kept_values windows_{window_services_holder().for_tests()};
    std::unique_ptr<earthcore> core_;
};

// The observations are asked for again a second after the engine is up, and what arrives reaches the weather
// layer: its observation points are read anew.
TEST_F(running_program_test, the_observation_clock_runs_and_its_refresh_reaches_the_weather_layer) {
    start_program();
    ASSERT_FALSE(HasFatalFailure());
    // What the first start fetched is forgotten: the server sends the package again, and the points come only
    // from the refresh.
    std::string url, package;
    resolve_resource("package", get_link("observations"), url, package);
    set_package_time(package, 0);
    weather::observation_points().clear();
    ASSERT_EQ(observation_points_known(), 0);
    loop_.advance(1100ms);
    EXPECT_TRUE(run_until([] { return observation_points_known() > 0; }))
        << "the observations were not refreshed";
}

// The user switches the weather on with its button, and in the settings panel the fires, the grid, the local
// times and the country borders on and the stars off; then the database reset brings every setting back to
// its first value. Afterwards every layer is loaded exactly when its switch is on, no weather icon is left,
// the grid has no labels, the overlays and the stars follow their settings, and the tool bar's buttons and
// the panel's boxes show the settings; a press on the grid's box switches the grid on.
TEST_F(running_program_test, after_a_database_reset_everything_shown_follows_the_settings_it_brought_back) {
    start_program();
    ASSERT_FALSE(HasFatalFailure());
    const auto press = [](sprite* s) { s->mouse_down(s->position()); };
    press(tools().button(1, 3));
    press(tools().button(3, 0));
    ASSERT_NE(settings_panel_instance, nullptr);
    const auto box = [](int row) {
        return settings_panel_instance->sprites()[static_cast<std::size_t>(3 + 2 * row)];
    };
    // The panel's rows: the overlays, the one layer with a row (the fires), then the labels and units.
    const struct {
        int row;
        bool& setting;
        bool first_value;
    } rows[] = {{1, show_stars, true},
                {2, grid_lines, false},
                {3, show_country_borders, false},
                {8, show_fires, false},
                {10, show_time, false}};
    for (const auto& r : rows) {
        ASSERT_EQ(r.setting, r.first_value) << r.row;
        press(box(r.row));
        ASSERT_NE(r.setting, r.first_value) << r.row;
    }
    ASSERT_TRUE(show_weather);
    ASSERT_TRUE(weather::layer().exists());
    ASSERT_FALSE(grid_label_names().empty());
    ASSERT_TRUE(data_layers().find("fires")->exists());

    reset_database(3);
    EXPECT_FALSE(logged("database reset stopped")) << "the reset ran to its end";
    for (const auto& r : rows)
        EXPECT_EQ(r.setting, r.first_value) << r.row << ": the reset brings back the first values";

    for (data_layer* layer : data_layers().layers())
        EXPECT_EQ(layer->exists(), layer->shown()) << layer->name();
    int weather_icons = 0;
    for (const auto& [name, icon] : map_icons())
        for (const auto& entry : icon->entries)
            weather_icons += entry->kind() == icon_kind::weather_city;
    EXPECT_EQ(weather_icons, 0) << "city icons of the weather, which is off";
    EXPECT_TRUE(grid_label_names().empty()) << "labels of the grid, which is off";
    EXPECT_EQ((overlay_flags & overlay::country_borders) != 0, show_country_borders);
    EXPECT_EQ(earth_state::instance().the_globe().stars_shown(), show_stars);
    for (data_layer* layer : data_layers().layers()) {
        if (const tool_bar_switch* b = layer->tool_bar_button()) {
            EXPECT_EQ(tools().button(b->row, b->column)->current_frame() >= 2, layer->shown())
                << layer->name();
        }
    }
    for (const auto& r : rows)
        EXPECT_EQ(box(r.row)->current_frame() >= 2, r.setting) << "panel row " << r.row;

    // The grid's box, unticked, switches the grid on.
    press(box(2));
    EXPECT_TRUE(grid_lines);
    EXPECT_GE(box(2)->current_frame(), 2);
    EXPECT_FALSE(grid_label_names().empty());
}

}  // namespace
