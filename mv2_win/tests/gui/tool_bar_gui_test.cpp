// The real program's tool bar as a user meets it on a first start: switching the earthquakes on opens the
// legend with its picture, heading and age classes (not an empty frame), a button the pointer leaves for the
// menu bar goes dark again, and the first click after a menu closed over the bar acts on its button.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.h"
#include "menu_bar_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* agreement_title = "Mirovanta License";

unsigned red(unsigned c) {
    return (c >> 16) & 0xFF;
}
unsigned green(unsigned c) {
    return (c >> 8) & 0xFF;
}
unsigned blue(unsigned c) {
    return c & 0xFF;
}

// What lies in a rectangle of the screen: the legend artwork's pale yellow and black text.
struct legend_look {
    int pale = 0, ink = 0, all = 0;
};
legend_look look_at(const screenshot& s, int left, int top, int width, int height) {
    legend_look l;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const unsigned c = s.at(x, y);
            l.pale += red(c) >= 235 && green(c) >= 235 && blue(c) >= 165 && blue(c) <= 215;
            l.ink += std::max({red(c), green(c), blue(c)}) < 70;
            ++l.all;
        }
    return l;
}

bool yellow(unsigned c) {
    return red(c) >= 0xE0 && green(c) >= 0xE0 && blue(c) < 0x40;
}

using tool_bar_gui_test = app_fixture;
using tool_bar_menu_gui_test = menu_bar_fixture;

TEST_F(tool_bar_gui_test, the_quake_legend_shows_its_picture_and_a_button_left_for_the_menu_bar_goes_dark) {
    auto app = start_logging();
    ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
    tap_key(x_.display(), "Return");
    const auto frame = wait_window(x_.display(), main_title);
    ASSERT_TRUE(frame) << app->output();
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow)) << read_file(home_.log());
    const auto view = settled_view(*frame);
    ASSERT_TRUE(view);
    const screen_rect r = window_rect(x_.display(), *frame);
    const int top = view->y, view_height = view->height;

    // The tool bar at its first place, (5, 5) in the view; its buttons 23 pixels apart right of its grip.
    const auto button_at = [&](int row, int column) {
        return std::pair{r.x + 5 + 13 + 23 * column + 11, top + 5 + 23 * row + 11};
    };
    const auto [quake_x, quake_y] = button_at(1, 1);
    ASSERT_TRUE(wait_until([&] { return lit(grab_screen(x_.display()).at(quake_x, quake_y)); }, slow))
        << "the tool bar never showed";

    // The earthquakes on: the legend's picture, 80 x 96 beside its title strip, low on the left.
    move_pointer(x_.display(), quake_x, quake_y);
    press_button(x_.display(), 1, true);
    press_button(x_.display(), 1, false);
    const int legend_x = r.x + 10 + 14, legend_y = top + view_height - 90 - 135;
    // The legend lives 8 s: the screen that showed the most of its pale ground is the one kept.
    screenshot shown;
    legend_look look;
    const bool pictured = wait_until(
        [&] {
            screenshot now = grab_screen(x_.display());
            const legend_look seen = look_at(now, legend_x, legend_y, 80, 96);
            if (shown.pixels.empty() || seen.pale > look.pale) {
                shown = std::move(now);
                look = seen;
            }
            return 2 * look.pale > look.all && look.ink > 60;
        },
        60s);
    shown.save_png(shot_path("tool_bar_quake_legend"));
    EXPECT_TRUE(pictured) << "the legend is an empty frame: " << look.pale << " pale and " << look.ink
                          << " ink pixels of " << look.all;
    EXPECT_TRUE(log_has(home_, "quake::load_quakes()"));
    // The heading across the top and the oldest age class at the bottom are written on the picture.
    EXPECT_GT(look_at(shown, legend_x, legend_y + 2, 80, 12).ink, 15) << "the heading";
    EXPECT_GT(look_at(shown, legend_x + 20, legend_y + 78, 60, 12).ink, 8) << "the last age class";

    // The zoom-out button lights under the pointer and goes dark when the pointer leaves for the menu bar.
    const auto [zoom_x, zoom_y] = button_at(0, 1);
    const int plate_x = zoom_x - 8, plate_y = zoom_y - 8;
    const auto plate_lit = [&] { return red(grab_screen(x_.display()).at(plate_x, plate_y)) > 105; };
    ASSERT_FALSE(plate_lit()) << "the button starts dark";
    move_pointer(x_.display(), zoom_x, zoom_y);
    ASSERT_TRUE(wait_until(plate_lit, 30s)) << "the button lights under the pointer";
    move_pointer(x_.display(), zoom_x, top - 6);
    const bool dark = wait_until([&] { return !plate_lit(); }, 15s);
    grab_screen(x_.display()).save_png(shot_path("tool_bar_left_button"));
    EXPECT_TRUE(dark) << "the button stays lit after the pointer left the view";

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(), 0) << app->output();
}

TEST_F(tool_bar_menu_gui_test, the_first_click_after_a_menu_closed_over_the_bar_switches_the_layer) {
    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame);
    const auto view = settled_view(*frame);
    ASSERT_TRUE(view);
    Display* d = x_.display();
    const auto button_at = [&](int row, int column) {
        return std::pair{view->x + 5 + 13 + 23 * column + 11, view->y + 5 + 23 * row + 11};
    };
    const auto [zoom_x, zoom_y] = button_at(0, 2);
    const auto [cloud_x, cloud_y] = button_at(1, 2);
    ASSERT_TRUE(wait_until([&] { return lit(grab_screen(d).at(cloud_x, cloud_y)); }, slow))
        << "the tool bar never showed";
    // The cloud button's plate is blue while the clouds are shown, grey while they are not.
    const auto clouds_shown = [&] {
        const unsigned c = grab_screen(d).at(cloud_x - 6, cloud_y + 6);
        return blue(c) > red(c) + 60;
    };
    const bool shown_before = clouds_shown();

    // The pointer goes down inside the open File menu and rests over the zoom-in button under it; Escape
    // closes the menu. That top-row button's tip lies below it, over the cloud button.
    ASSERT_TRUE(open_file_menu(*frame));
    move_pointer(d, zoom_x, zoom_y);
    tap_key(d, "Escape");
    const auto tip_over_cloud_button = [&] {
        const screenshot s = grab_screen(d);
        for (int dx = -4; dx <= 4; ++dx)
            if (yellow(s.at(cloud_x + dx, cloud_y))) return true;
        return false;
    };
    ASSERT_TRUE(wait_until(tip_over_cloud_button, 30s)) << "the zoom-in button's tip never showed";

    // Straight down to the cloud button and one click, before the view's next hover tick.
    click_at(d, cloud_x, cloud_y);
    move_pointer(d, view->x + view->width / 2, view->y + view->height / 2);
    const bool switched = wait_until([&] { return clouds_shown() != shown_before; }, 30s);
    grab_screen(d).save_png(shot_path("tool_bar_click_after_menu"));
    EXPECT_TRUE(switched) << "the first click on the cloud button was lost";

    close_window(d, *frame);
    EXPECT_EQ(app->wait_exit(), 0) << app->output();
}

}  // namespace
