#include <gtest/gtest.h>

#include "imaging/linked_image.h"
#include "imaging/panel.h"
#include "imaging/setting_toggle.h"
#include "imaging/settings_panel.h"
#include "imaging/sprite_row.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/tests/test_layers.h"
#include "imaging/tool_bar.h"
#include "platform/os/cursor.h"
#include "store/links.h"
#include "store/local_store.h"

namespace {

class tool_bar_test : public controls_test::fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        set_cursor_hook([this](cursor_kind kind) {
            calls_.push_back("cursor " + std::to_string(static_cast<int>(kind)));
        });
        view_services_.on_set_tool_mode = [this](view_tool tool) {
            calls_.push_back("tool " + std::to_string(static_cast<int>(tool)));
        };
        // The program's layers, each telling its loads (and whether the user's switch asked) and unloads.
        layers_.record([this](const std::string& layer, const char* call, layer_load why) {
            calls_.push_back(std::string(call) + "_" + layer +
                             (why == layer_load::switched_on ? " switched" : ""));
        });
        view_services_.on_request_redraw = [this](bool full) {
            calls_.push_back(full ? "full redraw" : "redraw");
        };
        view_services_.on_set_camera_altitude = [this](double a) {
            calls_.push_back("altitude " + std::to_string(a));
        };
        view_services_.on_set_auto_rotation_speed = [this](double s) { speed_ = s; };
        view_services_.on_update_zoom_position = [this] { calls_.push_back("zoom position"); };
    }
    void TearDown() override {
        delete settings_panel_instance;
        set_cursor_hook(nullptr);
        fixture::TearDown();
    }
    static bool on(const image_sprite* b) { return b->current_frame() >= 2; }
    std::vector<std::string> calls_;
    double speed_ = 0;
    registered_test_layers layers_;
};

}  // namespace

TEST_F(tool_bar_test, builds_sixteen_buttons_in_four_rows) {
    tool_window_pos = {40, 30};
    tool_bar bar(&world_);
    EXPECT_TRUE(fetched_.empty()) << "every picture came from the file cache";
    EXPECT_EQ(bar.all_sprites().size(), 19u);
    EXPECT_EQ(bar.position(), point(53, 30));
    EXPECT_EQ(bar.layer(), 21);
    EXPECT_EQ(bar.size(), point(96, 96));
    EXPECT_EQ(bar.title()->position(), point(40, 30));
    EXPECT_EQ(bar.title()->current_frame(), 1) << "expanded";
    EXPECT_EQ(bar.collapse_button()->position(), point(42, 32));
    EXPECT_EQ(bar.collapse_button()->layer(), 19);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(bar.button(row, column)->position(), point(53 + 23 * column, 30 + 23 * row));
            EXPECT_EQ(bar.button(row, column)->layer(), 20);
        }
    EXPECT_TRUE(on(bar.button(0, 3))) << "rotate starts on";
    EXPECT_FALSE(on(bar.button(0, 1)));
    EXPECT_FALSE(on(bar.button(0, 2)));
    EXPECT_EQ(on(bar.button(1, 0)), shadows);
    EXPECT_EQ(on(bar.button(2, 1)), show_sst);
    EXPECT_EQ(pixel_at({53 + 23 * 3 + 5, 35}), controls_test::word_of(controls_test::frame_colour(2)));
    EXPECT_EQ(bar.button(1, 1)->tooltip(), show_quakes ? "Hide quakes" : "Show quakes");
}

TEST_F(tool_bar_test, a_stored_position_outside_the_main_window_goes_back_to_the_corner) {
    set_window_rect("main_window", rect(100, 50, 900, 650));
    const struct {
        point stored;
        point used;
    } cases[] = {{{775, 0}, {775, 0}}, {{776, 0}, {5, 5}}, {{0, 575}, {0, 575}},
                 {{0, 576}, {5, 5}},   {{-1, 10}, {5, 5}}, {{10, -1}, {5, 5}}};
    for (const auto& c : cases) {
        tool_window_pos = c.stored;
        tool_bar bar(&world_);
        EXPECT_EQ(tool_window_pos, c.used) << c.stored.x << "," << c.stored.y;
        EXPECT_EQ(bar.title()->position(), c.used);
    }
}

TEST_F(tool_bar_test, mouse_tools_switch_each_other_off_and_the_active_one_stays_on) {
    tool_bar bar(&world_);
    bar.button(0, 3)->mouse_down({});
    EXPECT_TRUE(on(bar.button(0, 3))) << "pressing the active tool keeps it on";
    bar.button(0, 2)->mouse_down({});
    EXPECT_TRUE(on(bar.button(0, 2)));
    EXPECT_FALSE(on(bar.button(0, 3)));
    bar.button(0, 1)->mouse_down({});
    EXPECT_TRUE(on(bar.button(0, 1)));
    EXPECT_FALSE(on(bar.button(0, 2)));
    EXPECT_EQ(calls_, (std::vector<std::string>{"tool 0", "tool 1", "tool 2"}));
}

TEST_F(tool_bar_test, layer_buttons_flip_their_setting_and_load_under_the_wait_cursor) {
    show_quakes = false;
    show_sst = false;
    tool_bar bar(&world_);
    bar.button(1, 1)->mouse_down({});
    EXPECT_TRUE(show_quakes);
    EXPECT_TRUE(on(bar.button(1, 1)));
    bar.button(1, 1)->mouse_down({});
    EXPECT_FALSE(show_quakes);
    bar.button(2, 1)->mouse_down({});
    EXPECT_TRUE(show_sst);
    bar.button(2, 3)->mouse_down({});
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"cursor 8", "load_quakes switched", "cursor 7", "cursor 8",
                                        "unload_quakes", "cursor 7", "load_sst switched", "full redraw"}));
    // Settings changed elsewhere (a database reset): the pictures follow, nothing loads.
    calls_.clear();
    show_quakes = true;
    show_sst = false;
    bar.sync_buttons();
    EXPECT_TRUE(on(bar.button(1, 1)));
    EXPECT_FALSE(on(bar.button(2, 1)));
    EXPECT_TRUE(calls_.empty());
}

TEST_F(tool_bar_test, the_button_of_a_layer_that_may_not_be_switched_is_left_alone) {
    show_webcams = false;
    tool_bar bar(&world_);
    layers_["webcams"].switchable_ = false;
    bar.button(2, 2)->mouse_down({});
    EXPECT_FALSE(show_webcams);
    EXPECT_FALSE(on(bar.button(2, 2)));
    EXPECT_TRUE(calls_.empty());
    layers_["webcams"].switchable_ = true;
    bar.button(2, 2)->mouse_down({});
    EXPECT_TRUE(show_webcams);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", "load_webcams switched", "cursor 7"}));
}

// Kiosk mode hides the webcams without a press of their button (and a database reset loads every switch
// anew): the button shows the switch as it is now, its tooltip offers what a press does, and the next press
// switches from it.
TEST_F(tool_bar_test, a_button_whose_switch_changed_elsewhere_shows_it_and_switches_from_it) {
    show_webcams = true;
    show_quakes = true;
    tool_bar bar(&world_);
    ASSERT_TRUE(on(bar.button(2, 2)));
    show_webcams = false;
    show_quakes = false;
    EXPECT_EQ(bar.button(1, 1)->tooltip(), "Show quakes");
    bar.button(2, 2)->mouse_down({});
    EXPECT_TRUE(show_webcams);
    EXPECT_TRUE(on(bar.button(2, 2))) << "the button shows the webcams hidden while they are shown";
    EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", "load_webcams switched", "cursor 7"}));
}

TEST_F(tool_bar_test, the_default_view_button_resets_the_camera) {
    tool_bar bar(&world_);
    bar.button(0, 0)->mouse_down({});
    EXPECT_EQ(calls_, (std::vector<std::string>{"altitude 700.000000", "zoom position", "full redraw"}));
    EXPECT_DOUBLE_EQ(speed_, 0.011175272672131);
    EXPECT_EQ(bar.button(0, 0)->tooltip(), "Default view");
}

TEST_F(tool_bar_test, collapsing_leaves_the_title_bar_in_the_nearest_corner) {
    tool_window_pos = {500, 300};  // the lower-right quadrant of 640 x 480
    tool_bar bar(&world_);
    image_sprite* collapse = bar.collapse_button();
    EXPECT_EQ(collapse->tooltip(), "Minimize");
    collapse->mouse_down({});
    EXPECT_FALSE(bar.expanded());
    EXPECT_EQ(tool_window_state, 0);
    EXPECT_EQ(collapse->tooltip(), "Maximize");
    EXPECT_EQ(bar.title()->current_frame(), 0);
    EXPECT_TRUE(bar.title()->visible());
    EXPECT_TRUE(collapse->visible());
    EXPECT_FALSE(bar.visible());
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(bar.button(i / 4, i % 4)->visible());
    const point corner = point(640, 480) - bar.title()->size() - point(0, 1);
    EXPECT_EQ(bar.title()->position(), corner);
    EXPECT_EQ(collapse->position(), corner + point(2, 2));
    // Dragging a collapsed tool bar does nothing; a click on its title expands it where it was.
    bar.title()->mouse_down({600, 400});
    bar.title()->mouse_drag({500, 300});
    EXPECT_EQ(bar.title()->position(), corner);
    bar.title()->mouse_up({500, 300});
    EXPECT_TRUE(bar.expanded());
    EXPECT_EQ(tool_window_state, 1);
    EXPECT_EQ(bar.title()->position(), point(500, 300));
    EXPECT_TRUE(bar.button(3, 3)->visible());
}

TEST_F(tool_bar_test, a_bar_collapsed_at_start_finds_its_corner_once_the_view_and_its_title_have_sizes) {
    tool_window_pos = {500, 300};  // the lower-right quadrant of 640 x 480
    tool_window_state = 0;
    // Made before the view has its size, and before the title bar's picture is there.
    const std::string title_url = image_url("tool_titlebar25_icn");
    file_cache_remove(title_url);
    view_size = {0, 0};
    sprite_world world;
    tool_bar bar(&world);
    ASSERT_EQ(bar.title()->size(), point(0, 0));
    world.reset_params(nullptr, view_, 16);
    EXPECT_EQ(bar.title()->position(), view_ - point(0, 1));

    // The picture arrives: the title bar, now 13 x 96, goes wholly into the corner with its button.
    std::istringstream in(controls_test::archive_of(controls_test::strips[2]));
    file_cache_put(title_url, 2460000.0, in);
    request_linked_image(*bar.title(), "tool_titlebar25_icn");
    ASSERT_EQ(bar.title()->size(), point(13, 96));
    const point corner = view_ - point(13, 96) - point(0, 1);
    EXPECT_EQ(bar.title()->position(), corner);
    EXPECT_EQ(bar.collapse_button()->position(), corner + point(2, 2));
    EXPECT_EQ(bar.title()->current_frame(), 0);
    EXPECT_EQ(tool_window_state, 0);
}

TEST_F(tool_bar_test, dragging_moves_the_whole_bar_and_the_release_keeps_it_in_the_view) {
    tool_window_pos = {40, 30};
    tool_bar bar(&world_);
    bar.title()->mouse_down({45, 50});
    bar.title()->mouse_drag({65, 60});
    EXPECT_EQ(tool_window_pos, point(60, 40));
    EXPECT_EQ(bar.button(3, 3)->position(), point(60 + 13 + 69, 40 + 69));
    bar.title()->mouse_drag({1000, 60});
    bar.title()->mouse_up({1000, 60});
    // Wholly inside: the grip and the 96-pixel panel end at the view's right edge.
    constexpr int bar_width = 13 + 96;
    EXPECT_EQ(tool_window_pos, point(640 - bar_width, 40));
    EXPECT_EQ(bar.title()->position(), point(640 - bar_width, 40));
    EXPECT_EQ(bar.button(0, 0)->position(), point(640 - bar_width + 13, 40));
    EXPECT_EQ(bar.collapse_button()->position(), point(640 - bar_width + 2, 42));
    // The view grows: a tool bar in the upper-right quadrant keeps its distance to the right edge.
    world_.reset_params(nullptr, {740, 530}, 16);
    EXPECT_EQ(bar.title()->position(), point(740 - bar_width, 40));
    EXPECT_EQ(bar.button(0, 0)->position(), point(740 - bar_width + 13, 40));
}

// A view shrunk to a sliver pulls the bar far from its corner; once the view has its size again the bar
// stands where it was put, and a collapsed bar's title finds the corner of that place.
TEST_F(tool_bar_test, the_bar_is_back_in_its_place_when_the_view_grows_again_after_a_tiny_view) {
    const struct {
        const char* what;
        point stored;
        bool expanded;
    } cases[] = {
        {"lower right", {500, 300}, true},
        {"lower left", {20, 370}, true},
        {"upper right", {500, 20}, true},
        {"lower right, collapsed", {500, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tool_window_pos = c.stored;
        tool_window_state = c.expanded ? 1 : 0;
        tool_bar bar(&world_);
        const point title_at = bar.title()->position();
        for (const point view : {point{160, 90}, point{300, 200}, view_})
            world_.reset_params(nullptr, view, 16);
        EXPECT_EQ(tool_window_pos, c.stored);
        EXPECT_EQ(bar.title()->position(), title_at);
        EXPECT_EQ(bar.button(0, 0)->position(), c.stored + point(13, 0));
    }
}

TEST_F(tool_bar_test, hiding_the_tool_bar_hides_all_of_it) {
    tool_bar bar(&world_);
    bar.set_visible(false);
    for (sprite* s : bar.all_sprites())
        EXPECT_FALSE(s->visible());
    bar.set_visible(true);
    for (sprite* s : bar.all_sprites())
        EXPECT_TRUE(s->visible());
}

// The bar is the view's main control: dropped or collapsed where a panel stands (the legends in the
// lower-left corner, the hints, the settings, a city's webcams), it is drawn and clicked in front of it.
TEST_F(tool_bar_test, the_bar_dropped_or_collapsed_over_a_panel_lies_in_front_of_it) {
    const rgb_color cyan{0, 0xFFFF, 0xFFFF};  // of no picture of the bar
    for (const int panel_layer : {24, 26, 28, 30, 40}) {
        SCOPED_TRACE("a panel in layer " + std::to_string(panel_layer));
        tool_window_pos = {40, 30};
        tool_window_state = 1;
        tool_bar bar(&world_);
        point anchor{0, 280};
        auto* p = new panel("", &anchor, panel_layer);
        std::vector<sprite_row> rows(1);
        rows[0].add(controls_test::solid_sprite(&world_, {180, 180}, cyan));
        rows[0].size = {180, 180};
        p->build(rows);
        // On the title, below its collapse button.
        auto in_front = [&](sprite* s, point within = {4, 4}) {
            const point at = s->position() + within;
            EXPECT_EQ(world_.hit_test(at), s) << "clicked at " << at.x << "," << at.y;
            EXPECT_NE(pixel_at(at), controls_test::word_of(cyan)) << "drawn at " << at.x << "," << at.y;
        };
        bar.title()->mouse_down({45, 50});
        bar.title()->mouse_drag({25, 340});
        bar.title()->mouse_up({25, 340});
        ASSERT_EQ(tool_window_pos, point(20, 320)) << "dropped over the panel";
        in_front(bar.title(), {4, 40});
        for (int i = 0; i < 16; ++i)
            in_front(bar.button(i / 4, i % 4));
        bar.collapse_button()->mouse_down({});
        ASSERT_EQ(bar.title()->position(), point(0, 480 - 96 - 1)) << "collapsed into the lower-left corner";
        in_front(bar.collapse_button());
        in_front(bar.title(), {4, 40});
        p->destroy();
    }
}

TEST_F(tool_bar_test, the_settings_button_opens_and_closes_the_settings_panel) {
    tool_bar bar(&world_);
    image_sprite* settings = bar.button(3, 0);
    EXPECT_EQ(settings_panel_instance, nullptr);
    settings->mouse_down({});
    ASSERT_NE(settings_panel_instance, nullptr);
    settings->mouse_down({});
    EXPECT_EQ(settings_panel_instance, nullptr);
    settings->mouse_down({});
    ASSERT_NE(settings_panel_instance, nullptr);
    // Its own close button closes it too, once the press has returned; the next press opens a new one.
    settings_panel_instance->close_button()->mouse_down({});
    loop_.run_until_idle();
    EXPECT_EQ(settings_panel_instance, nullptr);
    settings->mouse_down({});
    EXPECT_NE(settings_panel_instance, nullptr);
}

// Every layer button switches its own layer with its own load and unload; the shadow switch passes the new
// state on. All of these run under the wait cursor.
TEST_F(tool_bar_test, each_layer_button_loads_and_unloads_its_own_layer) {
    view_services_.on_set_day_night_shading = [this](bool on) {
        calls_.push_back(on ? "shading on" : "shading off");
    };
    const struct {
        int row, column;
        bool& setting;
        const char* on_call;
        const char* off_call;
        const char* hide_tip;
        const char* show_tip;
    } cases[] = {
        {1, 0, shadows, "shading on", "shading off", "tool:shadow:hide", "tool:shadow:show"},
        {1, 2, show_clouds, "load_clouds switched", "unload_clouds", "tool:cloud:hide", "tool:cloud:show"},
        {1, 3, show_weather, "load_weather switched", "unload_weather", "tool:fcst:hide", "tool:fcst:show"},
        {2, 0, show_storms, "load_storms switched", "unload_storms", "tool:storm:hide", "tool:storm:show"},
        {3, 1, show_volcanoes, "load_volcanoes switched", "unload_volcanoes", "tool:volcano:hide",
         "tool:volcano:show"},
        {3, 2, show_icebergs, "load_icebergs switched", "unload_icebergs", "tool:iceberg:hide",
         "tool:iceberg:show"},
        {3, 3, show_buoys, "load_buoys switched", "unload_buoys", "tool:buoy:hide", "tool:buoy:show"},
    };
    {
        // Each tooltip its own text, so a button showing another's key is seen.
        db::statement text(db::get_connection());
        text.prepare("insert or replace into lang_text (lang, id, value) values ('eng', ?, ?)");
        for (const auto& c : cases)
            for (const char* key : {c.hide_tip, c.show_tip})
                text.execute(std::make_tuple(key, std::string("text of ") + key));
        load_language_texts("eng");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on_call);
        c.setting = false;
        tool_bar bar(&world_);
        image_sprite* b = bar.button(c.row, c.column);
        EXPECT_FALSE(on(b));
        EXPECT_EQ(b->tooltip(), std::string("text of ") + c.show_tip);
        calls_.clear();
        b->mouse_down({});
        EXPECT_TRUE(c.setting);
        EXPECT_TRUE(on(b));
        EXPECT_EQ(b->tooltip(), std::string("text of ") + c.hide_tip);
        b->mouse_down({});
        EXPECT_FALSE(c.setting);
        EXPECT_FALSE(on(b));
        EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", c.on_call, "cursor 7", "cursor 8", c.off_call,
                                                    "cursor 7"}));
    }
}

// The bar names no layer: a layer that registers a button gets it in its place with its picture and keys, and
// its presses reach that layer; a layer whose place is outside the bar or taken gets none.
TEST_F(tool_bar_test, a_registered_layer_gets_its_button_and_an_unregistered_place_stays_empty) {
    bool aurora = false;
    registered_test_layers only({
        {"aurora", &aurora, "Loading Aurora...", 0,
         tool_bar_switch{3, 2, "nrtime_icn", "tool:quake:hide", "tool:quake:show"}, nullptr, nullptr},
        {"late", &show_buoys, "Loading Late...", 1,
         tool_bar_switch{3, 2, "buoy_icn", "tool:buoy:hide", "tool:buoy:show"}, nullptr, nullptr},
        {"outside", &show_storms, "Loading Outside...", 2,
         tool_bar_switch{4, 0, "storm_icn", "tool:storm:hide", "tool:storm:show"}, nullptr, nullptr},
    });
    only.record([this](const std::string& layer, const char* call, layer_load why) {
        calls_.push_back(std::string(call) + "_" + layer +
                         (why == layer_load::switched_on ? " switched" : ""));
    });
    tool_bar bar(&world_);
    image_sprite* b = bar.button(3, 2);
    ASSERT_NE(b->listener(), nullptr);
    EXPECT_EQ(b->tooltip(), "Show quakes") << "the first layer's keys";
    EXPECT_EQ(bar.button(3, 3)->listener(), nullptr) << "no layer asked for it";
    EXPECT_EQ(bar.button(2, 0)->listener(), nullptr);
    b->mouse_down({});
    EXPECT_TRUE(aurora);
    b->mouse_down({});
    EXPECT_FALSE(aurora);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cursor 8", "load_aurora switched", "cursor 7", "cursor 8",
                                                "unload_aurora", "cursor 7"}));
}
