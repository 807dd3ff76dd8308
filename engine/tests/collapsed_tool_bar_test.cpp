// A start with the tool bar collapsed: the view is made before it has a size, so the collapsed title bar
// and its button must find their corner once the view is sized, show there and expand the bar on a click.
// Dragged past any edge of the view, the bar comes back wholly inside it.
#include <string>

#include "engine/tests/view_picture.h"
#include "foundation/tests/kept_values.h"
#include "imaging/popup_corner.h"
#include "imaging/tool_bar.h"
#include "store/app_settings.h"

namespace {

class collapsed_tool_bar_test : public view_picture_test {
  protected:
    static std::string box(const sprite& s) {
        const point o = origin(s);
        return std::to_string(o.x) + "," + std::to_string(o.y) + " " + std::to_string(s.size().x) + "x" +
               std::to_string(s.size().y);
    }
    static bool inside_view(const sprite& s, point view = {width, height}) {
        const point o = origin(s);
        return s.size().x > 0 && s.size().y > 0 && o.x >= 0 && o.y >= 0 && o.x + s.size().x <= view.x &&
               o.y + s.size().y <= view.y;
    }
    // The bar's pictures arrive from the server.
    bool wait_for_pictures(const tool_bar& bar) {
        return wait_for([&] {
            for (const sprite* s : bar.all_sprites())
                if (s->size().x == 0) return false;
            return true;
        });
    }
    kept_values kept_{tool_window_pos, tool_window_state, view_size};
};

TEST_F(collapsed_tool_bar_test,
       a_start_with_the_bar_collapsed_shows_its_title_in_the_view_and_a_click_expands_it) {
    for (const point stored : {point{5, 5}, point{200, 150}, point{500, 400}}) {
        SCOPED_TRACE(std::to_string(stored.x) + "," + std::to_string(stored.y));
        tool_window_pos = stored;
        tool_window_state = 0;
        // As at program start: no view has had a size yet.
        view_size = {0, 0};
        open_view({width, height});
        tool_bar& bar = own_->tools();
        image_sprite* title = bar.title();
        image_sprite* collapse = bar.collapse_button();
        ASSERT_TRUE(wait_for([&] {
            return title->size().x > 0 && collapse->size().x > 0 && bar.button(0, 0)->size().x > 0;
        })) << "the title bar's pictures arrive from the server";
        ASSERT_FALSE(bar.expanded());
        EXPECT_TRUE(inside_view(*title)) << box(*title);
        EXPECT_TRUE(inside_view(*collapse)) << box(*collapse);
        // The corner of the stored position's quadrant.
        const popup_corner corner(tool_window_pos, {width, height});
        EXPECT_EQ(title->position(), corner.place({width, height}, title->size(), {0, 1}));
        EXPECT_EQ(collapse->position(), title->position() + point(2, 2));
        render_still();
        save_window("collapsed_tool_bar_" + std::to_string(stored.x) + "_" + std::to_string(stored.y) +
                    ".png");

        const point at = middle(*title);
        EXPECT_FALSE(view_->mouse_down(at)) << "the press belongs to the title bar";
        view_->mouse_up(at);
        EXPECT_TRUE(bar.expanded());
        EXPECT_EQ(tool_window_state, 1);
        EXPECT_EQ(title->position(), tool_window_pos);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(bar.button(i / 4, i % 4)->visible()) << i;
        EXPECT_TRUE(inside_view(*bar.button(0, 0))) << box(*bar.button(0, 0));
        view_.reset();
    }
}

TEST_F(collapsed_tool_bar_test, a_bar_dragged_past_an_edge_comes_back_wholly_inside_the_view) {
    tool_window_pos = {5, 5};
    tool_window_state = 1;
    open_view({width, height});
    tool_bar& bar = own_->tools();
    ASSERT_TRUE(wait_for_pictures(bar));
    const struct {
        const char* name;
        point by;
    } drags[] = {{"right", {width, 40}},    {"bottom right", {width, height}}, {"bottom", {30, height}},
                 {"left", {-2 * width, 0}}, {"top", {0, -2 * height}},         {"a little right", {15, 10}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        const point from = middle(*bar.title());
        EXPECT_FALSE(view_->mouse_down(from)) << "the press belongs to the title bar";
        view_->mouse_drag(from + point(d.by.x / 2, d.by.y / 2));
        view_->mouse_drag(from + d.by);
        view_->mouse_up(from + d.by);
        for (const sprite* s : bar.all_sprites())
            EXPECT_TRUE(inside_view(*s)) << box(*s);
        EXPECT_EQ(tool_window_pos, bar.title()->base_position());
    }
    render_still();
    save_window("tool_bar_dragged_inside.png");
}

// The bar follows its corner of the view through any change of size (a maximise, its restore, a shrink in
// one step and a grow back) and stays wholly inside; the stored place follows the bar, so that a collapse
// and an expand after a resize put the title bar beside the buttons again.
TEST_F(collapsed_tool_bar_test, the_bar_follows_its_corner_through_resizes_and_expands_whole_after_them) {
    // No hint card: centred at the foot of the view, it keeps its own place, which in the narrow view below
    // reaches the lower-right corner and would take the collapsed title bar's click.
    kept_values notes(show_notes);
    show_notes = false;
    const point far_corner{width - 109, height - 96};  // the expanded bar against the lower right corner
    for (const point stored : {far_corner, point{width - 109, 5}, point{width / 2 - 60, height / 2 - 50}}) {
        SCOPED_TRACE(std::to_string(stored.x) + "," + std::to_string(stored.y));
        tool_window_pos = stored;
        tool_window_state = 1;
        view_size = {0, 0};
        // The first view is a little smaller than the one the bar was placed in, as after a restart.
        open_view({width, height - 4});
        tool_bar& bar = own_->tools();
        ASSERT_TRUE(wait_for_pictures(bar));
        const auto expect_whole = [&](point view) {
            for (const sprite* s : bar.all_sprites()) {
                if (s->visible()) {
                    EXPECT_TRUE(inside_view(*s, view)) << view.x << "x" << view.y << ": " << box(*s);
                }
            }
            EXPECT_EQ(bar.button(0, 0)->position(), tool_window_pos + point(13, 0)) << "the stored place";
        };
        expect_whole({width, height - 4});
        for (const point view : {point{2 * width, 2 * height}, point{width, height},
                                 point{width / 2, height / 2}, point{width, height}}) {
            view_->set_view_size(view);
            expect_whole(view);
        }
        // Collapsed in its corner, resized, then expanded: the title bar comes back beside the buttons.
        const point at = middle(*bar.collapse_button());
        view_->mouse_down(at);
        view_->mouse_up(at);
        ASSERT_FALSE(bar.expanded());
        view_->set_view_size({width * 2 / 3, height * 2 / 3});
        const point strip = middle(*bar.title());
        EXPECT_FALSE(view_->mouse_down(strip)) << "the press belongs to the collapsed title bar";
        view_->mouse_up(strip);
        ASSERT_TRUE(bar.expanded());
        EXPECT_EQ(bar.title()->position(), tool_window_pos);
        EXPECT_EQ(bar.collapse_button()->position(), tool_window_pos + point(2, 2));
        expect_whole({width * 2 / 3, height * 2 / 3});
        view_.reset();
    }
}

}  // namespace
