/*
 * Checks the settings panel by logging in calls_ each outside effect a row press has: the cursor
 * hook, the view services for overlay flags, redraws and grid labels, the test layers' unit, load
 * and unload hooks, and the city label asked for on an icon rebuild. A test builds the panel with
 * new, reads it through settings_panel_instance, presses a row's check box and compares the
 * ordered log and the global setting that row mirrors. The panel's sprites start with three
 * others, then a check box and its label for each row, which is what box() indexes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/checkbox_sprite.h"
#include "imaging/map_icons.h"
#include "imaging/settings_panel.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/tests/test_layers.h"
#include "platform/os/cursor.h"

namespace {

class settings_panel_test : public controls_test::fixture {
  protected:
    // The base SetUp runs first, because the hooks below are set on its view services and world.
    // calls_ is cleared last, so that nothing done while adding the city icon is counted in a
    // test.
    void SetUp() override {
        fixture::SetUp();
        // The kind is logged as its number, so expectations read "cursor 8" and "cursor 7" around
        // overlay and layer actions.
        set_cursor_hook([this](cursor_kind kind) {
            calls_.push_back("cursor " + std::to_string(static_cast<int>(kind)));
        });
        // Logged as the bit and on or off. The press test writes "*" for the half that depends on
        // the setting's new value.
        view_services_.on_set_overlay_flag = [this](int bit, bool on) {
            calls_.push_back("overlay " + std::to_string(bit) + (on ? " on" : " off"));
        };
        view_services_.on_request_redraw = [this](bool) { calls_.push_back("redraw"); };
        view_services_.on_build_grid_labels = [this] { calls_.push_back("build grid"); };
        view_services_.on_clear_grid_labels = [this] { calls_.push_back("clear grid"); };
        // Each layer tells of a change of units in its own words.
        layers_["weather"].on_units_changed = [this] {
            // With weather_ false the weather layer adds nothing, so the units test can compare
            // the calls with and without it.
            if (!weather_) return;
            calls_.push_back("observation");
            calls_.push_back("city window");
        };
        layers_["storms"].on_units_changed = [this] { calls_.push_back("storm icons"); };
        layers_["buoys"].on_units_changed = [this] { calls_.push_back("buoy popup"); };
        // Any reason other than switched_on is logged as quiet. This tells a load caused by the
        // row press apart from any other load.
        layers_["fires"].on_load = [this](layer_load why) {
            calls_.push_back(why == layer_load::switched_on ? "load fires" : "load fires quietly");
        };
        layers_["fires"].on_unload = [this] { calls_.push_back("unload fires"); };
        // A labelled icon tells when the map icons are rebuilt: each rebuild asks for its label again.
        places().city_label = [this](const std::string&, const std::string&, std::string&, double&, double&) {
            calls_.push_back("icons");
            return false;
        };
        // A city row and its weather icon give the map one labelled icon, so an icon rebuild logs
        // one "icons".
        db::statement s(db::get_connection());
        s.prepare(
            "insert into cities (ccode, name, latitude, longitude) values ('PAR', 'Paris', 48.85, 2.35)");
        s.execute();
        add_city_icon("PAR", icon_kind::weather_city);
        add_map_icon_entry("PAR", new icon_sprite(&world_, icon_kind::weather_city, 1000));
        calls_.clear();
    }
    void TearDown() override {
        // Deleting a null pointer does nothing. Tests that already deleted the panel reach here
        // with settings_panel_instance reset to null, as the restart test checks.
        delete settings_panel_instance;
        remove_map_icon("PAR");
        set_cursor_hook(nullptr);
        fixture::TearDown();
    }
    // The check box of row i.
    sprite* box(int row) { return settings_panel_instance->sprites()[static_cast<std::size_t>(3 + 2 * row)]; }
    // The setting of each row, in panel order.
    static std::vector<bool*> row_settings() {
        // The order must match the panel's rows. Index 8 is the fires row and 12 the units row,
        // which tests press by number.
        return {&city_lights,
                &show_stars,
                &grid_lines,
                &show_country_borders,
                &show_state_borders,
                &show_plate_borders,
                &show_country_overlays,
                &show_ocean_overlays,
                &show_fires,
                &show_temp,
                &show_time,
                &show_coords,
                &metric,
                &show_notes};
    }
    // Each hook set in SetUp appends here, in the order it is called.
    std::vector<std::string> calls_;
    bool weather_ = false;
    // Test layers keyed by name. SetUp gives weather, storms, buoys and fires their hooks.
    registered_test_layers layers_;
};

}  // namespace

TEST_F(settings_panel_test, fourteen_rows_mirror_their_settings) {
    show_stars = true;
    show_fires = false;
    options_window_pos = {50, 60};
    new settings_panel(view_services_);
    ASSERT_NE(settings_panel_instance, nullptr);
    EXPECT_EQ(settings_panel_instance->name(), "Settings");
    EXPECT_EQ(settings_panel_instance->layer(), 24);
    ASSERT_EQ(settings_panel_instance->sprites().size(), 3u + 28u);
    EXPECT_EQ(settings_panel_instance->title()->position(), point(50, 60));
    const std::vector<bool*> settings = row_settings();
    ASSERT_EQ(settings.size(), 14u);
    for (int row = 0; row < 14; ++row) {
        // Frames 2 and 3 are the checked pictures, with and without hover, so >= 2 means the box
        // shows its setting on.
        EXPECT_EQ(box(row)->current_frame() >= 2, *settings[static_cast<std::size_t>(row)]) << row;
        // Rows are 21 pixels apart. The box is 4 right of options_window_pos and 14 +
        // first_row_gap down, so row 2 is at (54, 74 + first_row_gap + 42).
        EXPECT_EQ(box(row)->position(), point(50 + 4, 60 + 14 + panel::first_row_gap + 21 * row)) << row;
        EXPECT_EQ(box(row)->key_color(), (rgb_color{0xFFFF, 0xFFFF, 0xFFFF}));
        auto* label = dynamic_cast<checkbox_sprite*>(
            settings_panel_instance->sprites()[static_cast<std::size_t>(4 + 2 * row)]);
        ASSERT_NE(label, nullptr);
        // Labels sit 16 right of their box and 2 down, one layer nearer the front (23 against the
        // panel's 24).
        EXPECT_EQ(label->position(), box(row)->position() + point(16, 2));
        EXPECT_EQ(label->layer(), 23);
    }
    EXPECT_EQ(dynamic_cast<checkbox_sprite*>(settings_panel_instance->sprites()[4])->label(), "City lights");
}

// A small main window pulls the panel into the corner where the legends lie: its check boxes, which the user
// must see and press, lie in front of a legend's panel however the two overlap.
TEST_F(settings_panel_test, its_rows_lie_in_front_of_a_legend_they_overlap) {
    const rgb_color cyan{0, 0xFFFF, 0xFFFF};  // of no picture of the panel
    // A lower layer number lies in front in the sprite world. A legend in 26 or 28 must therefore
    // stay behind rows in 23 and 24, even where its 300 x 400 picture covers the panel at (10,
    // 10).
    for (const int legend_layer : {26, 28}) {
        SCOPED_TRACE("a legend in layer " + std::to_string(legend_layer));
        options_window_pos = {10, 10};
        point anchor{0, 0};
        auto* legend = new panel("", &anchor, legend_layer);
        std::vector<sprite_row> rows(1);
        rows[0].add(controls_test::solid_sprite(&world_, {300, 400}, cyan));
        rows[0].size = {300, 400};
        legend->build(rows);
        new settings_panel(view_services_);
        for (int row = 0; row < 14; ++row) {
            for (sprite* s :
                 {box(row), settings_panel_instance->sprites()[static_cast<std::size_t>(4 + 2 * row)]}) {
                // A point 3 across and 5 down lies inside both a box and a label.
                const point at = s->position() + point(3, 5);
                EXPECT_EQ(world_.hit_test(at), s) << "row " << row << " clicked at " << at.x << "," << at.y;
                EXPECT_NE(pixel_at(at), controls_test::word_of(cyan))
                    << "row " << row << " drawn at " << at.x << "," << at.y;
            }
        }
        // Both go each round, so the next legend layer starts with neither.
        delete settings_panel_instance;
        legend->destroy();
    }
}

// Rows 1, 2, 8 and 12 are left to their own tests, since their calls depend on layers, grid labels
// or the weather state.
TEST_F(settings_panel_test, each_row_flips_its_setting_then_runs_its_action) {
    new settings_panel(view_services_);
    const struct {
        int row;
        bool& setting;
        std::vector<std::string> calls;
    } cases[] = {
        {0, city_lights, {"cursor 8", "overlay 1 *", "cursor 7"}},
        {3, show_country_borders, {"cursor 8", "overlay 256 *", "cursor 7", "redraw"}},
        {4, show_state_borders, {"cursor 8", "overlay 512 *", "cursor 7", "redraw"}},
        {5, show_plate_borders, {"cursor 8", "overlay 1024 *", "cursor 7", "redraw"}},
        {6, show_country_overlays, {"cursor 8", "overlay 16 *", "cursor 7"}},
        {7, show_ocean_overlays, {"cursor 8", "overlay 32 *", "cursor 7"}},
        {9, show_temp, {"icons"}},
        {10, show_time, {"icons"}},
        {11, show_coords, {}},
        {13, show_notes, {}},
    };
    for (const auto& c : cases) {
        const bool before = c.setting;
        calls_.clear();
        // A press on the box flips the global it mirrors, then runs the row's action.
        box(c.row)->mouse_down({});
        EXPECT_EQ(c.setting, !before) << c.row;
        EXPECT_EQ(box(c.row)->current_frame() >= 2, c.setting) << c.row;
        std::vector<std::string> expected = c.calls;
        for (auto& e : expected)
            if (e.ends_with("*")) e = e.substr(0, e.size() - 1) + (c.setting ? "on" : "off");
        EXPECT_EQ(calls_, expected) << c.row;
    }
}

// A database reset loads every setting anew without a press of the boxes: each box shows its setting as it
// is now, and a press switches from it.
TEST_F(settings_panel_test, a_box_whose_setting_changed_elsewhere_shows_it_and_switches_from_it) {
    new settings_panel(view_services_);
    const std::vector<bool*> settings = row_settings();
    for (int row : {2, 9, 10, 11, 13}) {
        bool& setting = *settings[static_cast<std::size_t>(row)];
        const bool before = setting;
        // The global is flipped without the panel knowing. The press must turn it back to before,
        // which shows that the box reads the current value rather than keeping its own.
        setting = !before;
        box(row)->mouse_down({});
        EXPECT_EQ(setting, before) << row;
        EXPECT_EQ(box(row)->current_frame() >= 2, before) << row << ": the box shows the setting inverted";
    }
    // Row 2 is the grid. Its one press leaves one build or one clear, picked by the value
    // grid_lines ends with.
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), grid_lines ? "build grid" : "clear grid"), 1)
        << "the grid follows its box";
}

TEST_F(settings_panel_test, grid_labels_go_before_the_icons_are_rebuilt) {
    grid_lines = true;
    new settings_panel(view_services_);
    box(2)->mouse_down({});
    EXPECT_FALSE(grid_lines);
    box(2)->mouse_down({});
    // Each press clears or builds the grid labels before the icons are rebuilt.
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear grid", "icons", "build grid", "icons"}));
}

TEST_F(settings_panel_test, units_rebuild_storms_buoys_and_icons_with_or_without_the_weather_layer) {
    new settings_panel(view_services_);
    box(12)->mouse_down({});
    // With weather_ false only storms and buoys answer the units change, and the icons are rebuilt
    // once.
    EXPECT_EQ(calls_, (std::vector<std::string>{"storm icons", "buoy popup", "icons"}));
    calls_.clear();
    weather_ = true;
    box(12)->mouse_down({});
    // The weather layer's two calls come before the others.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"observation", "city window", "storm icons", "buoy popup", "icons"}));
    calls_.clear();
    show_fires = false;
    box(8)->mouse_down({});
    // With fires off, the press loads with switched_on between the cursor calls, then rebuilds the
    // icons.
    EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", "load fires", "cursor 7", "icons"}));
}

TEST_F(settings_panel_test, a_dragged_panel_position_survives_a_restart) {
    load_app_settings();
    options_window_pos = {50, 60};
    new settings_panel(view_services_);
    sprite* title = settings_panel_instance->title();
    title->mouse_down({55, 65});
    title->mouse_drag({155, 95});
    title->mouse_up({155, 95});
    // Dragging the title by (100, 30), from (55, 65) to (155, 95), moves the stored position from
    // (50, 60) to (150, 90).
    EXPECT_EQ(options_window_pos, point(150, 90));
    ASSERT_TRUE(save_app_settings());
    delete settings_panel_instance;
    EXPECT_EQ(settings_panel_instance, nullptr);
    // After the reset, the value can only come back from the saved settings.
    reset_app_settings_variables();
    EXPECT_NE(options_window_pos, point(150, 90));
    load_app_settings();
    EXPECT_EQ(options_window_pos, point(150, 90));
    new settings_panel(view_services_);
    EXPECT_EQ(settings_panel_instance->title()->position(), point(150, 90));
}

TEST_F(settings_panel_test, the_stars_and_fires_rows_switch_their_layer_both_ways) {
    // Set before the panel is made, so the stars row reports through it.
    view_services_.on_set_stars_visible = [this](bool on) {
        calls_.push_back(on ? "stars on" : "stars off");
    };
    show_stars = false;
    show_fires = true;
    new settings_panel(view_services_);
    const struct {
        int row;
        bool& setting;
        std::vector<std::string> first, second;
    } cases[] = {
        {1, show_stars, {"cursor 8", "stars on", "cursor 7"}, {"cursor 8", "stars off", "cursor 7"}},
        {8,
         show_fires,
         {"cursor 8", "unload fires", "cursor 7", "icons"},
         {"cursor 8", "load fires", "cursor 7", "icons"}},
    };
    for (const auto& c : cases) {
        const bool before = c.setting;
        // The first press flips the setting and the second flips it back, each with its own calls.
        // Fires starts on, so its first press unloads.
        for (const auto* expected : {&c.first, &c.second}) {
            calls_.clear();
            box(c.row)->mouse_down({});
            EXPECT_EQ(c.setting, expected == &c.first ? !before : before) << c.row;
            EXPECT_EQ(box(c.row)->current_frame() >= 2, c.setting) << c.row;
            EXPECT_EQ(calls_, *expected) << c.row;
        }
    }
}

// The panel names no layer: each registered layer that asks for a row gets one after the overlay rows, in
// the listed order, and a change of units reaches every registered layer.
TEST_F(settings_panel_test, registered_layers_with_a_row_are_listed_after_the_overlays) {
    bool aurora = false, tides = true;
    // plain has a null last field and gets no row, while aurora and tides each get one. That gives
    // 8 overlay rows, aurora at 8, tides at 9 and five more rows, 15 in all, which puts units at
    // 13. The fixture's storms and buoys log nothing on the units press below, so only these three
    // are reached.
    registered_test_layers only({
        {"aurora", &aurora, "Loading Aurora...", 0, std::nullopt, nullptr, "settings:temp"},
        {"plain", &show_fires, "Loading Plain...", 1, std::nullopt, nullptr, nullptr},
        {"tides", &tides, "Loading Tides...", 2, std::nullopt, nullptr, "settings:time"},
    });
    std::vector<std::string> units;
    for (const char* name : {"aurora", "plain", "tides"})
        only[name].on_units_changed = [&units, name] { units.push_back(name); };
    only["aurora"].on_load = [this](layer_load why) {
        calls_.push_back(why == layer_load::switched_on ? "load aurora" : "load aurora quietly");
    };
    new settings_panel(view_services_);
    ASSERT_EQ(settings_panel_instance->sprites().size(), 3u + 2u * 15);
    // Each box mirrors its layer's switch: aurora off, tides on.
    EXPECT_FALSE(box(8)->current_frame() >= 2);
    EXPECT_TRUE(box(9)->current_frame() >= 2);
    box(8)->mouse_down({});
    EXPECT_TRUE(aurora);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", "load aurora", "cursor 7", "icons"}));
    calls_.clear();
    box(13)->mouse_down({});  // units
    EXPECT_EQ(units, (std::vector<std::string>{"aurora", "plain", "tides"}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"icons"}));
    delete settings_panel_instance;  // before the switches it mirrors go
}
