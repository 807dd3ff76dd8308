// The engine core made by the globe window: it brings the engine up for the view, passes the window's
// messages on, and reaches the view's status line only while both exist.
#include "engine/earthcore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/headless_view.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/view_sprite_controls.h"
#include "engine/wiring.h"
#include "imaging/map_icons.h"
#include "imaging/settings_panel.h"
#include "imaging/sprite.h"
#include "imaging/status_message_sprite.h"
#include "imaging/tool_bar.h"
#include "store/app_settings.h"
#include "store/earth_data.h"
#include "store/schema.h"

namespace {

class earthcore_test : public engine_lifecycle {
  protected:
    void SetUp() override {
        engine_lifecycle::SetUp();
        create_schema(db::get_connection());
    }
    void TearDown() override {
        core_.reset();
        destroy_earth_state();
        set_auto_rotation_speed(0);
        destroy_earth_state();
        engine_lifecycle::TearDown();
    }
    std::unique_ptr<earthcore> core_;
};

TEST_F(earthcore_test, the_core_brings_the_engine_up_for_its_view_and_goes_with_it) {
    EXPECT_EQ(earthcore::instance(), nullptr);
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    EXPECT_EQ(earthcore::instance(), core_.get());
    EXPECT_NE(earth_state::existing(), nullptr);
    EXPECT_EQ(
        logged_among({"earthcore()", "Initializing Engine...", "earth::initialize()", "Loading Cities..."}),
        (std::vector<std::string>{"earthcore()", "Initializing Engine...", "earth::initialize()",
                                  "Loading Cities..."}));
    core_.reset();
    EXPECT_EQ(earthcore::instance(), nullptr);
    EXPECT_TRUE(logged("~earthcore()"));
    EXPECT_NE(earth_state::existing(), nullptr) << "the earth state lives until the engine shuts down";
}

TEST_F(earthcore_test, the_window_size_arrives_as_sixteen_bit_numbers) {
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    core_->set_view_size(320, 240);
    EXPECT_EQ(core_->view()->view_size(), (point{320, 240}));
    core_->set_view_size(65536 + 64, 48);
    EXPECT_EQ(core_->view()->view_size(), (point{64, 48}));
}

TEST_F(earthcore_test, status_messages_show_in_the_views_bottom_left_corner_while_core_and_view_exist) {
    post_status_message("connecting", 12);  // before the view exists: nothing, and nothing breaks
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    ASSERT_NE(default_sprite_world, nullptr);
    auto& view = static_cast<headless_view&>(*core_->view());
    view.set_view_size({320, 240});
    ASSERT_FALSE(default_controls_current()) << "the view shows its own controls";
    status_message_sprite& status = static_cast<view_sprite_controls&>(current_controls()).status();

    // Pixels of the message's yellow in the bottom-left quarter of what the window shows, after a render
    // and the animation tick that presents it.
    auto yellow_in_corner = [&] {
        view.render(render_type::full);
        loop_.advance(std::chrono::milliseconds(100));
        int yellow = 0;
        for (int y = 120; y < 240; ++y)
            for (int x = 0; x < 160; ++x) {
                const media::rgb_color c = view.window().get_pixel(x, y);
                yellow += c.red > 0xC000 && c.green > 0xC000 && c.blue < 0x6000;
            }
        return yellow;
    };
    EXPECT_EQ(yellow_in_corner(), 0);
    post_status_message("connecting", 12);
    EXPECT_TRUE(status.visible());
    EXPECT_GT(status.size().x, 0);
    EXPECT_EQ(status.position(), (point{2, 240 - status.size().y - 4}));
    EXPECT_GT(yellow_in_corner(), 20) << "the text is drawn where the message stands";

    // A longer text makes a wider message.
    const int short_width = status.size().x;
    post_status_message("connecting to the server", 12);
    EXPECT_GT(status.size().x, short_width);

    loop_.advance(std::chrono::milliseconds(11500));
    EXPECT_TRUE(status.visible()) << "shown for its seconds";
    loop_.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(status.visible());
    EXPECT_EQ(yellow_in_corner(), 0);

    core_.reset();
    EXPECT_EQ(default_sprite_world, nullptr);
    post_status_message("connecting", 12);  // after the view is gone: nothing
}

TEST_F(earthcore_test, the_tool_bars_mouse_tools_switch_the_views_tool) {
    wire_engine();
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    core_->set_view_size(640, 480);
    ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
    tool_bar& tools = static_cast<view_sprite_controls&>(current_controls()).tools();
    struct click {
        const char* button;
        int column;
        view_tool tool;
    };
    const click clicks[] = {{"zoom in", 2, view_tool::zoom_in},
                            {"zoom out", 1, view_tool::zoom_out},
                            {"zoom out again", 1, view_tool::zoom_out},
                            {"rotate", 3, view_tool::rotate},
                            {"zoom in", 2, view_tool::zoom_in}};
    EXPECT_EQ(core_->view()->tool_mode(), view_tool::rotate);
    for (const click& c : clicks) {
        image_sprite* button = tools.button(0, c.column);
        ASSERT_NE(button->listener(), nullptr) << c.button;
        button->listener()->on_mouse_down(button->position());
        button->listener()->on_mouse_up(button->position());
        EXPECT_EQ(core_->view()->tool_mode(), c.tool) << c.button;
    }
    core_.reset();
}

// The controls the view makes at start-up drive that view: its tool bar moves the camera and its map icons
// follow the globe's projection, with nothing installed for them afterwards.
TEST_F(earthcore_test, the_views_own_controls_drive_its_camera_and_projection) {
    ASSERT_EQ(earth_state::existing(), nullptr);
    auto view = std::make_unique<headless_view>();
    view_services& services = view->world().view();
    int px = 0, py = 0;
    double depth = 0;
    EXPECT_FALSE(services.latlon_to_screen(0, 0, 1, px, py, depth)) << "nothing projects without a globe";
    core_ = std::make_unique<earthcore>(std::move(view));
    core_->set_view_size(640, 480);
    ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
    tool_bar& tools = static_cast<view_sprite_controls&>(current_controls()).tools();

    // The default-view button.
    camera_altitude = 3000;
    set_auto_rotation_speed(0);
    full_redraw_needed = false;
    image_sprite* home = tools.button(0, 0);
    home->listener()->on_mouse_down(home->position());
    EXPECT_EQ(camera_altitude, 700);
    EXPECT_DOUBLE_EQ(auto_rotation_speed, 0.011175272672131);
    EXPECT_EQ(zoom_position, altitude_to_zoom_position());
    EXPECT_TRUE(full_redraw_needed);

    // The camera stays inside its range.
    services.set_camera_altitude(5000);
    EXPECT_EQ(camera_altitude, maximum_altitude);
    services.set_camera_altitude(std::nan(""));
    EXPECT_EQ(camera_altitude, default_altitude);

    // A map icon made in the view's world shows where the globe puts its place.
    set_auto_rotation_speed(0);
    camera_rotation = camera_tilt = 0;
    render_globe(640, 480, false);
    ASSERT_TRUE(services.latlon_to_screen(0, 0, 1, px, py, depth)) << "the view centre faces 0, 0";
    EXPECT_NEAR(px, 320, 1);
    EXPECT_NEAR(py, 240, 1);
    services.update_zoom_position();
    EXPECT_EQ(services.zoom_position(), altitude_to_zoom_position());
    const std::string icon = add_map_icon({0, 0}, 1.0);
    add_map_icon_entry(icon, new icon_sprite(&core_->view()->world(), icon_kind::volcano, 1000));
    update_map_icons();
    ASSERT_NE(find_map_icon(icon), nullptr);
    EXPECT_TRUE(find_map_icon(icon)->shown);
    EXPECT_NEAR(find_map_icon(icon)->screen.x, 320, 1);
    EXPECT_NEAR(find_map_icon(icon)->screen.y, 240, 1);
    remove_map_icon(icon);
}

// A database reset changes the layer switches under the tool bar: its buttons show the new ones, and a
// button pressed afterwards switches from the state it shows.
TEST_F(earthcore_test, the_layer_buttons_follow_switches_changed_under_them) {
    wire_engine();
    add_engine_store_services(test_store_services());
    show_volcanoes = false;
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    core_->set_view_size(640, 480);
    ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
    image_sprite* volcanoes = static_cast<view_sprite_controls&>(current_controls()).tools().button(3, 1);
    const int off = volcanoes->current_frame();
    show_volcanoes = true;
    refresh_layer_buttons();
    EXPECT_NE(volcanoes->current_frame(), off) << "the button shows the switch on";
    show_volcanoes = false;
    refresh_layer_buttons();
    EXPECT_EQ(volcanoes->current_frame(), off);
    core_.reset();
    refresh_layer_buttons();  // without a view: nothing to show, and nothing breaks
}

// Kiosk mode hides the webcams and a settings import loads the settings anew, neither by a press of a button
// or box: on its next animation tick the view shows every button and box as its setting is now.
TEST_F(earthcore_test, buttons_and_boxes_show_settings_changed_without_them_on_the_next_tick) {
    show_webcams = true;
    grid_lines = false;
    core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
    core_->set_view_size(640, 480);
    ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
    tool_bar& tools = static_cast<view_sprite_controls&>(current_controls()).tools();
    tools.button(3, 0)->mouse_down(tools.button(3, 0)->position());
    ASSERT_NE(settings_panel_instance, nullptr) << "the settings button opens the panel";
    image_sprite* webcams = tools.button(2, 2);
    sprite* grid_box = settings_panel_instance->sprites()[3 + 2 * 2];
    ASSERT_GE(webcams->current_frame(), 2);
    ASSERT_LT(grid_box->current_frame(), 2);
    for (bool on : {false, true}) {
        show_webcams = on;
        grid_lines = !on;
        loop_.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(webcams->current_frame() >= 2, on) << "the webcam button";
        EXPECT_EQ(grid_box->current_frame() >= 2, !on) << "the grid's box";
    }
    delete settings_panel_instance;
}

TEST_F(earthcore_test, arrow_keys_nudge_the_auto_rotation) {
    struct nudge {
        double before;
        bool right;
        double after;
        bool rotating;
    };
    const double step = static_cast<double>(0.001f);
    const nudge cases[] = {
        {0, true, step, true},
        {0, false, -step, true},
        {step, false, 0, false},
        {0.0015, false, 0, false},
        {0.15707964, true, static_cast<double>(0.15707964f), true},
    };
    for (const nudge& n : cases) {
        set_auto_rotation_speed(n.before);
        nudge_auto_rotation(n.right);
        EXPECT_NEAR(auto_rotation_speed, n.after, 1e-9) << n.before << " " << n.right;
        EXPECT_EQ(auto_rotating, n.rotating) << n.before << " " << n.right;
        EXPECT_EQ(animation_suspended, n.rotating);
    }
}

}  // namespace
