/*
 * Checks the listeners that make an image sprite a control. A toggle picks one of four frames from
 * its state and hover, and its tooltip from its state. A button picks one of two frames from
 * hover. A setting toggle writes a bool and calls back, and a check box label passes hover and
 * presses on to its icon. Each frame from solid_frames has its own colour, so the composed pixel
 * shows which frame is drawn, as well as the frame current_frame reports.
 */
#include <gtest/gtest.h>

#include "imaging/button_listener.h"
#include "imaging/checkbox_sprite.h"
#include "imaging/control_colours.h"
#include "imaging/linked_image.h"
#include "imaging/setting_toggle.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/toggle_controller.h"

namespace {

class sprite_controls_test : public controls_test::fixture {};

// Frame k is an 8 x 8, 16-bit picture filled with frame_colour(k).
std::shared_ptr<frame_list> solid_frames(int count) {
    auto list = std::make_shared<frame_list>();
    for (int k = 0; k < count; ++k) {
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({8, 8}, 16, controls_test::frame_colour(k));
        list->add(std::make_shared<sprite_image>(std::move(image)));
    }
    return list;
}

}  // namespace

TEST_F(sprite_controls_test, toggle_frame_follows_state_and_hover) {
    image_sprite box(&world_);
    auto* toggle = new toggle_controller(&box);
    box.set_listener(toggle);
    // The linked image comes with four frames and no fetch, so the states can be checked at once.
    request_linked_image(box, "zoomin_icn");
    ASSERT_EQ(box.frames()->count(), 4);
    EXPECT_TRUE(fetched_.empty());
    EXPECT_EQ(box.key_color(), key_green);
    EXPECT_FALSE(box.animated()) << "the frames are states, not an animation";
    const struct {
        bool on;
        bool hovered;
        int frame;
    } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 3}};
    // The frame is 2 for on plus 1 for hovered: off 0, off and hovered 1, on 2, on and hovered 3.
    for (const auto& c : cases) {
        toggle->set_state(c.on);
        box.set_hover(c.hovered);
        EXPECT_EQ(box.current_frame(), c.frame) << c.on << c.hovered;
        EXPECT_EQ(pixel_at(box.position() + point(4, 4)),
                  controls_test::word_of(controls_test::frame_colour(c.frame)))
            << c.on << c.hovered;
    }
    // On and hovered shows 3; leaving shows 2; a press flips the state.
    toggle->set_state(true);
    box.set_hover(true);
    box.set_hover(false);
    EXPECT_EQ(box.current_frame(), 2);
    // The press turns the state off. Hover is already cleared, so the frame drops to 0.
    box.mouse_down({1, 1});
    EXPECT_FALSE(toggle->state());
    EXPECT_EQ(box.current_frame(), 0);
}

TEST_F(sprite_controls_test, toggle_tooltips_by_state_and_white_key_variant) {
    image_sprite box(&world_);
    auto* toggle = new toggle_controller(&box, key_white);
    box.set_listener(toggle);
    toggle->set_keys("tool:quake:hide", "tool:quake:show");
    box.set_frames(solid_frames(4));
    EXPECT_EQ(box.key_color(), key_white);
    // With two keys set, the second key's text is shown while off and the first's while on.
    EXPECT_EQ(box.tooltip(), "Show quakes");
    toggle->set_state(true);
    EXPECT_EQ(box.tooltip(), "Hide quakes");
}

TEST_F(sprite_controls_test, button_hover_frames_and_tooltips) {
    image_sprite button(&world_);
    auto* listener = new button_listener(&button);
    button.set_listener(listener);
    button.set_frames(solid_frames(2));
    EXPECT_EQ(button.key_color(), key_green);
    EXPECT_FALSE(button.animated());
    button.set_hover(true);
    EXPECT_EQ(button.current_frame(), 1);
    EXPECT_TRUE(button.highlighted());
    button.set_hover(false);
    EXPECT_EQ(button.current_frame(), 0);
    const struct {
        const char* key;
        const char* tip;
    } cases[] = {{"", ""}, {"tool:no_such_text", ""}, {"tool:default", "Default view"}};
    // Both an empty key and a key with no text give an empty tooltip.
    for (const auto& c : cases) {
        listener->set_text_key(c.key);
        EXPECT_EQ(button.tooltip(), c.tip) << c.key;
    }
}

TEST_F(sprite_controls_test, single_frame_strips_fall_back_to_their_only_frame) {
    image_sprite box(&world_);
    auto* toggle = new toggle_controller(&box);
    box.set_listener(toggle);
    box.set_frames(solid_frames(1));
    box.set_position({20, 20});
    toggle->set_state(true);
    box.set_hover(true);
    // current_frame still reports 3, but the only picture is frame 0, drawn at its 8 x 8 size.
    // (24, 24) is its centre when placed at (20, 20).
    EXPECT_EQ(box.current_frame(), 3);
    EXPECT_EQ(box.size(), point(8, 8));
    EXPECT_EQ(pixel_at({24, 24}), controls_test::word_of(controls_test::frame_colour(0)));
}

TEST_F(sprite_controls_test, check_box_label_underlines_and_acts_like_the_icon) {
    bool setting = false;
    int changes = 0;
    image_sprite box(&world_);
    // The callback checks that the bool already holds the new state when it runs.
    auto* toggle = new setting_toggle(&box, setting, key_white, [&](bool on) {
        ++changes;
        EXPECT_EQ(on, setting);
    });
    box.set_listener(toggle);
    request_linked_image(box, "checkbox_icn");
    checkbox_sprite label("City lights", &box, 9);
    label.set_position({100, 100});
    // Grey behind the label, so that its transparent background is not counted as black text.
    world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), {0x8000, 0x8000, 0x8000});
    world_.invalidate();
    ASSERT_GT(label.size().x, 10);
    // Text pixels are blended into the white key at their edges: dark greys are black ink, pixels with more
    // blue than red and green are blue ink.
    enum ink { black, blue };
    auto count_colour = [&](ink kind) {
        // The view is composed first, so the count sees the label as drawn now.
        world_.idle();
        int n = 0;
        for (int y = 0; y < label.size().y; ++y)
            for (int x = 0; x < label.size().x; ++x) {
                const std::uint16_t w = pixel_at({100 + x, 100 + y});
                const int r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
                n += kind == black ? (r == g && g == b && r < 12) : (r == g && b > r + 8);
            }
        return n;
    };
    EXPECT_GT(count_colour(black), 5);
    EXPECT_EQ(count_colour(blue), 0);
    const point plain_size = label.size();

    label.set_hover(true);
    EXPECT_GT(count_colour(blue), 5) << "hovered labels are blue";
    EXPECT_EQ(count_colour(black), 0);
    EXPECT_EQ(box.current_frame(), 1) << "the icon is highlighted with its label";
    EXPECT_EQ(label.size(), plain_size);

    // A press on the label acts like one on the icon. The setting turns on, the callback runs
    // once, and the icon shows frame 3, on and still hovered.
    label.mouse_down({101, 101});
    EXPECT_TRUE(setting);
    EXPECT_TRUE(toggle->state());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.current_frame(), 3);
    label.set_hover(false);
    EXPECT_EQ(box.current_frame(), 2);
    EXPECT_GT(count_colour(black), 5);
    // A press on the icon itself flips the setting back and calls once more.
    box.mouse_down({1, 1});
    EXPECT_FALSE(setting);
    EXPECT_EQ(changes, 2);
}
