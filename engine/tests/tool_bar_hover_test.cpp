// A tool-bar button lit under the pointer goes dark again when the pointer leaves the view straight from it,
// whichever edge it leaves by, as it does when the pointer moves on to the globe.
#include <string>

#include "engine/tests/view_picture.h"
#include "foundation/tests/kept_values.h"
#include "imaging/tool_bar.h"
#include "store/app_settings.h"

namespace {

class tool_bar_hover_test : public view_picture_test {
  protected:
    kept_values kept_{tool_window_pos, tool_window_state, view_size};
};

TEST_F(tool_bar_hover_test, a_button_left_for_outside_the_view_is_no_longer_lit) {
    tool_window_pos = {5, 5};
    tool_window_state = 1;
    open_view({width, height});
    image_sprite* button = own_->tools().button(0, 1);
    ASSERT_TRUE(wait_for([&] { return button->frames()->count() >= 2; }))
        << "the button's pictures arrive from the server";
    const point over = middle(*button);
    const struct {
        const char* way;
        point to;
    } exits[] = {{"up over the top edge", {over.x, -3}},
                 {"left over the left edge", {-3, over.y}},
                 {"into the globe", centre()}};
    for (const auto& exit : exits) {
        SCOPED_TRACE(exit.way);
        view_->set_cursor(over);
        view_->on_hover_timer();
        ASSERT_TRUE(button->highlighted()) << "lit under the pointer";
        ASSERT_EQ(button->current_frame(), 1);
        view_->set_cursor(exit.to);
        view_->on_hover_timer();
        EXPECT_FALSE(button->highlighted());
        EXPECT_EQ(button->current_frame(), 0) << "the button's own picture again";
        EXPECT_EQ(view_->world().hovered(), nullptr);
    }
}

TEST_F(tool_bar_hover_test, a_button_lit_when_the_view_is_resized_goes_dark_once_the_pointer_is_off_it) {
    // A window restored from maximised: the view shrinks under a pointer resting on a button, and the bar
    // keeps to its corner of the smaller view, away from under the pointer.
    tool_window_pos = {width - 120, height - 120};
    tool_window_state = 1;
    open_view({width, height});
    image_sprite* button = own_->tools().button(0, 1);
    ASSERT_TRUE(wait_for([&] { return button->frames()->count() >= 2; }))
        << "the button's pictures arrive from the server";
    const struct {
        const char* after;
        point to;
    } moves[] = {{"on to the globe", centre()}, {"out of the view", {-3, -3}}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.after);
        view_->set_view_size({width, height});
        view_->set_cursor(middle(*button));
        view_->on_hover_timer();
        ASSERT_TRUE(button->highlighted()) << "lit under the pointer";
        view_->set_view_size({width - 40, height - 30});
        ASSERT_NE(view_->world().hit_test(view_->cursor_position()), button) << "the bar moved";
        EXPECT_FALSE(button->highlighted()) << "the bar left the pointer behind";
        view_->set_cursor(move.to);
        view_->on_hover_timer();
        EXPECT_FALSE(button->highlighted());
        EXPECT_EQ(button->current_frame(), 0) << "the button's own picture again";
    }
}

}  // namespace
