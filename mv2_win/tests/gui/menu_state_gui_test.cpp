// What the real program shows under a window manager after the user changes a state through a menu: the
// File menu names its first item by Ctrl at every opening, whatever menu opened before, and that item runs
// the command it names; the tool bar's webcam button shows the webcams hidden once kiosk mode hid them; and a
// database reset leaves the grid's labels, the settings panel's boxes and the layer buttons showing the
// settings it brought back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imaging/panel.h"
#include "menu_bar_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

// A square of the screen as its pixels.
struct patch {
    int x = 0, y = 0, size = 0;
    std::vector<unsigned> pixels;
};

// How many pixels of two pictures of the same square differ.
int differing(const patch& a, const patch& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}
// The same picture, but for a few star pixels that may shine through a button's keyed-out corners.
bool alike(const patch& a, const patch& b) {
    return differing(a, b) <= a.size / 2;
}
// Another picture: a tick in a box, another frame of a button.
bool unlike(const patch& a, const patch& b) {
    return differing(a, b) > a.size;
}

// The pixels of the colour of the grid: its lines and its labels are pure green, and nothing else the view
// shows is.
int grid_green_pixels(const screenshot& s, const screen_rect& area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const unsigned c = s.at(x, y);
            n += ((c >> 8) & 0xFF) >= 0xC0 && ((c >> 16) & 0xFF) <= 0x40 && (c & 0xFF) <= 0x40;
        }
    return n;
}

class menu_state_gui_test : public menu_bar_fixture {
  protected:
    void SetUp() override {
        menu_bar_fixture::SetUp();
        if (HasFatalFailure()) return;
        manager_ = std::make_unique<window_manager>(x_, home_);
        ASSERT_TRUE(manager_->ready()) << "the window manager did not take the screen over";
    }
    void TearDown() override {
        manager_.reset();
        menu_bar_fixture::TearDown();
    }

    // Starts the program and learns where its view and the menu titles are, once the window shows them.
    std::optional<Window> start() {
        frame_ = start_first_time(app_);
        if (!frame_) return frame_;
        const bool found = wait_until([&] { return find_view_and_titles(); }, slow);
        EXPECT_TRUE(found) << "no view below a menu bar of four titles (File, Edit, Options, Help): view at "
                           << view_top_ << ", " << titles_.size() << " titles";
        return found ? frame_ : std::nullopt;
    }
    bool find_view_and_titles() {
        frame_rect_ = window_rect(x_.display(), *frame_);
        const screenshot s = grab_screen(x_.display());
        // The view below the menu bar, once the bar is drawn.
        view_top_ =
            lit(s.at(frame_rect_.x + 2, frame_rect_.y)) ? view_top_below_menu_bar(s, frame_rect_) : -1;
        // The titles of the bar: runs of dark text columns, apart by more than the gaps between letters.
        titles_.clear();
        int run_start = -1, last_dark = -100;
        for (int x = 0; x < frame_rect_.width / 2; ++x) {
            bool dark = false;
            for (int y = frame_rect_.y + 2; y < view_top_ - 2 && !dark; ++y) {
                const unsigned c = s.at(frame_rect_.x + x, y);
                dark = std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) < 0x80;
            }
            if (!dark) continue;
            if (x - last_dark > 8) {
                if (run_start >= 0) titles_.push_back((run_start + last_dark) / 2);
                run_start = x;
            }
            last_dark = x;
        }
        if (run_start >= 0) titles_.push_back((run_start + last_dark) / 2);
        return view_top_ > frame_rect_.y + 10 && titles_.size() == 4;
    }
    screen_rect view_rect() const {
        return {frame_rect_.x, view_top_, frame_rect_.width, frame_rect_.y + frame_rect_.height - view_top_};
    }

    // A point of the view, in screen pixels.
    void click_view(int x, int y) {
        Display* d = x_.display();
        move_pointer(d, frame_rect_.x + x, view_top_ + y);
        press_button(d, 1, true);
        press_button(d, 1, false);
        park_pointer();
    }
    // The pointer over the lower right of the view, away from every control: no button shows it hovered.
    void park_pointer() {
        move_pointer(x_.display(), frame_rect_.x + frame_rect_.width - 40,
                     frame_rect_.y + frame_rect_.height - 40);
    }
    // The tool bar's button at its row and column: its centre, in view pixels, at the bar's first place.
    static int button_x(int column) { return 5 + 13 + 23 * column + 11; }
    static int button_y(int row) { return 5 + 23 * row + 11; }
    void click_button(int row, int column) { click_view(button_x(column), button_y(row)); }
    // The button is drawn on the tool bar, not a picture a closed menu or dialog left there: the bar's dark
    // blue-grey frame shows just below it.
    bool tool_bar_drawn(int row, int column) {
        const unsigned c =
            grab_screen(x_.display()).at(frame_rect_.x + button_x(column), view_top_ + button_y(row) + 12);
        const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r == g && b > r && b < 0x60;
    }
    patch button_picture(const screenshot& s, int row, int column) const {
        return picture(s, button_x(column) - 9, button_y(row) - 9, 18);
    }
    // The settings panel's check box of the row, at the panel's first place: its centre in view pixels.
    static int box_x() { return 5 + 4 + 6; }
    static int box_y(int row) { return 110 + 14 + panel::first_row_gap + 21 * row + 6; }
    patch box_picture(const screenshot& s, int row) const {
        return picture(s, box_x() - 6, box_y(row) - 6, 12);
    }
    patch picture(const screenshot& s, int x, int y, int size) const {
        patch p{frame_rect_.x + x, view_top_ + y, size, {}};
        for (int py = p.y; py < p.y + size; ++py)
            for (int px = p.x; px < p.x + size; ++px)
                p.pixels.push_back(s.at(px, py));
        return p;
    }
    // Waits until the square's picture is alike (or unlike) the one given; the last picture seen.
    patch wait_picture(const patch& like, bool same, std::chrono::seconds limit = 60s) {
        patch now = like;
        wait_until(
            [&] {
                now =
                    picture(grab_screen(x_.display()), like.x - frame_rect_.x, like.y - view_top_, like.size);
                return same ? alike(now, like) : unlike(now, like);
            },
            limit);
        return now;
    }
    // The square's picture once it has changed from the one given and then holds still for half a second:
    // a button passes through its pressed look on its way to its new state.
    patch settled_change(const patch& from) {
        patch now = wait_picture(from, false);
        wait_until([&] {
            const patch before = now;
            const auto since = std::chrono::steady_clock::now();
            wait_until([&] { return std::chrono::steady_clock::now() - since > 500ms; });
            now = picture(grab_screen(x_.display()), from.x - frame_rect_.x, from.y - view_top_, from.size);
            return differing(now, before) == 0 && unlike(now, from);
        });
        return now;
    }
    // Waits until the square's picture is alike the one given; fails telling how many pixels differ.
    testing::AssertionResult becomes_alike(const patch& like) {
        const int n = differing(wait_picture(like, true), like);
        if (n <= like.size / 2) return testing::AssertionSuccess();
        return testing::AssertionFailure() << n << " of " << like.size * like.size << " pixels differ";
    }

    // Opens the menu whose title is the n-th of the bar and closes it again.
    void open_and_close_title(int n, bool ctrl, const std::string& picture_name) {
        ASSERT_GT(titles_.size(), static_cast<std::size_t>(n));
        ASSERT_TRUE(show_menu_at(*frame_, titles_[static_cast<std::size_t>(n)], ctrl, picture_name))
            << "menu " << n << " did not open";
    }

    // The managed windows on the screen now (a window manager's frames).
    std::set<Window> framed_windows() {
        std::set<Window> framed;
        for (Window w : mapped_windows(x_.display())) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(x_.display(), w, &attrs) && !attrs.override_redirect) framed.insert(w);
        }
        return framed;
    }

    void close_program() {
        close_window(x_.display(), *frame_);
        EXPECT_EQ(app_->wait_exit(slow), 0) << app_->output();
    }

    std::unique_ptr<window_manager> manager_;
    std::unique_ptr<app_process> app_;
    std::optional<Window> frame_;
    screen_rect frame_rect_;
    int view_top_ = -1;
    std::vector<int> titles_;
};

// The File menu opened with Ctrl held and closed, then another menu opened without Ctrl (or with it), then
// the File menu again: it shows what Ctrl says now, and its first item runs what it reads. Then kiosk mode
// hides the webcams and their button shows them hidden; after kiosk mode a press shows them and the button
// says so.
TEST_F(menu_state_gui_test, the_file_menu_and_the_webcam_button_show_the_state_they_act_on) {
    Display* d = x_.display();
    ASSERT_TRUE(start()) << app_->output();
    const auto plain = show_file_menu(*frame_, false, "menu_state_file_plain");
    const auto with_ctrl = show_file_menu(*frame_, true, "menu_state_file_ctrl");
    ASSERT_TRUE(plain && with_ctrl) << "the File menu did not open";
    ASSERT_GT(with_ctrl->rect.height, plain->rect.height + 10) << "Reset Database is added with Ctrl";

    const struct {
        const char* other_menu;
        int title;
        bool ctrl;
        const char* picture;
    } rounds[] = {{"Options", 2, false, "menu_state_file_after_options"},
                  {"Help", 3, false, "menu_state_file_after_help"},
                  {"Options with Ctrl", 2, true, "menu_state_ctrl_file_after_ctrl_options"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.other_menu);
        // Last opened the other way.
        ASSERT_TRUE(show_file_menu(*frame_, !round.ctrl, std::string(round.picture) + "_before"));
        open_and_close_title(round.title, round.ctrl, std::string(round.picture) + "_other");
        const auto file = show_file_menu(*frame_, round.ctrl, round.picture);
        ASSERT_TRUE(file) << "the File menu did not open";
        const auto& expected = round.ctrl ? *with_ctrl : *plain;
        EXPECT_EQ(file->rect.height, expected.rect.height)
            << (round.ctrl ? "Reset Database is missing" : "Reset Database stayed in the menu");
        EXPECT_EQ(file->rect.width, expected.rect.width);
        // The same items with the same texts: the same picture.
        int unlike = 0;
        for (int y = 0; y < file->rect.height && y < expected.rect.height; ++y)
            for (int x = 0; x < file->rect.width && x < expected.rect.width; ++x)
                unlike += file->shot.at(file->rect.x + x, file->rect.y + y) !=
                          expected.shot.at(expected.rect.x + x, expected.rect.y + y);
        EXPECT_EQ(unlike, 0) << "the menu's items read otherwise than with Ctrl "
                             << (round.ctrl ? "held" : "up");
    }

    // The first item of the menu opened without Ctrl, clicked: the export's file dialog, not kiosk mode.
    ASSERT_TRUE(show_file_menu(*frame_, true, "menu_state_file_ctrl_once_more"));
    open_and_close_title(2, false, "menu_state_options_plain");
    const auto file = open_and_draw(*frame_, titles_[0], false);
    ASSERT_TRUE(file);
    int first_text_row = -1;
    for (int y = file->rect.y + 2; y < file->rect.y + file->rect.height && first_text_row < 0; ++y)
        for (int x = file->rect.x; x < file->rect.x + file->rect.width; ++x) {
            const unsigned c = file->shot.at(x, y);
            if (std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) < 0x60) {
                first_text_row = y;
                break;
            }
        }
    ASSERT_GT(first_text_row, 0) << "the first item has a text";
    const std::set<Window> before = framed_windows();
    move_pointer(d, file->rect.x + file->rect.width / 2, first_text_row + 4);
    press_button(d, 1, true);
    press_button(d, 1, false);
    std::optional<Window> dialog;
    EXPECT_TRUE(wait_until(
        [&] {
            for (Window w : framed_windows())
                if (!before.count(w)) dialog = w;
            return dialog.has_value();
        },
        60s))
        << "no file dialog came up";
    EXPECT_FALSE(log_has(home_, "kiosk mode on")) << "the item read Export and ran the kiosk switch";
    if (dialog) {
        // Kept once the dialog has painted its light background.
        const screen_rect dr = window_rect(d, *dialog);
        screenshot shot;
        wait_until([&] {
            shot = grab_screen(d);
            return std::min({(shot.at(dr.x + dr.width / 2, dr.y + dr.height - 20) >> 16) & 0xFFu,
                             (shot.at(dr.x + dr.width / 2, dr.y + dr.height - 20) >> 8) & 0xFFu,
                             shot.at(dr.x + dr.width / 2, dr.y + dr.height - 20) & 0xFFu}) > 0xC0;
        });
        shot.save_png(shot_path("menu_state_export_dialog"));
        tap_key(d, "Escape");
        EXPECT_TRUE(wait_until([&] { return !framed_windows().count(*dialog); }, 30s)) << "the dialog stays";
    }
    park_pointer();

    // The webcam button: its picture while the webcams are hidden, then shown by a press.
    ASSERT_TRUE(wait_until([&] { return tool_bar_drawn(2, 2); }, slow)) << "the tool bar never showed";
    const patch hidden = wait_picture(button_picture(grab_screen(d), 2, 2), true);
    click_button(2, 2);
    ASSERT_TRUE(
        wait_until([&] { return occurrences(read_file(home_.log()), "webcams::load_webcams()") == 1; }, slow))
        << read_file(home_.log());
    const patch shown = settled_change(hidden);
    ASSERT_TRUE(unlike(shown, hidden)) << "the button shows the webcams shown";
    grab_screen(d).save_png(shot_path("menu_state_webcams_shown"));

    // Kiosk mode hides them: the button says so, and still does after kiosk mode.
    ASSERT_TRUE(choose_kiosk_switch(*frame_, "kiosk mode on"));
    park_pointer();
    EXPECT_TRUE(becomes_alike(hidden)) << "the button still shows the webcams";
    grab_screen(d).save_png(shot_path("menu_state_kiosk_webcams_hidden"));
    ASSERT_TRUE(choose_kiosk_switch(*frame_, "kiosk mode off"));
    park_pointer();
    EXPECT_TRUE(becomes_alike(hidden)) << "the button shows the webcams";

    // Pressed after kiosk mode, the button shows the webcams and they are loaded.
    click_button(2, 2);
    EXPECT_TRUE(
        wait_until([&] { return occurrences(read_file(home_.log()), "webcams::load_webcams()") == 2; }, slow))
        << "the press hid what was hidden already\n"
        << read_file(home_.log());
    EXPECT_TRUE(becomes_alike(shown)) << "the button shows the webcams hidden";
    grab_screen(d).save_png(shot_path("menu_state_webcams_shown_again"));
    close_program();
}

// With the weather, the grid and the local times switched on and the settings panel open, the database reset
// brings the settings back to their first values: the grid's labels go, the panel's boxes and the weather
// button show the switches off, and a press on the grid's box switches the grid on again.
TEST_F(menu_state_gui_test,
       after_a_database_reset_the_view_and_its_controls_show_the_settings_it_brought_back) {
    Display* d = x_.display();
    ASSERT_TRUE(start()) << app_->output();
    park_pointer();
    ASSERT_TRUE(wait_until([&] { return tool_bar_drawn(1, 3); }, slow)) << "the tool bar never showed";
    const patch weather_off = wait_picture(button_picture(grab_screen(d), 1, 3), true);
    click_button(1, 3);
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "weather::load_weather()"); }, slow))
        << read_file(home_.log());
    ASSERT_TRUE(unlike(wait_picture(weather_off, false), weather_off)) << "the weather button shows it on";

    // The settings panel, and in it the grid (third row) and the local times (eleventh). A box is there
    // once its picture is: the dark frame around the white inside.
    click_button(3, 0);
    constexpr int grid_row = 2, time_row = 10;
    const auto boxes_drawn = [&] {
        const screenshot shot = grab_screen(d);
        for (int row : {grid_row, time_row}) {
            int frame_pixels = 0, white_pixels = 0;
            for (unsigned c : box_picture(shot, row).pixels) {
                frame_pixels += std::max({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) < 0x80;
                white_pixels += std::min({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) > 0xE0;
            }
            if (frame_pixels < 12 || white_pixels < 40) return false;
        }
        return true;
    };
    ASSERT_TRUE(wait_until(boxes_drawn, slow)) << "the settings panel never showed";
    const patch grid_off = box_picture(grab_screen(d), grid_row);
    const patch time_off = box_picture(grab_screen(d), time_row);
    // Clicked, a box shows the pointer resting on it (its inside tinted) before the pointer moves away: the
    // ticked box is the picture it keeps once it holds still.
    click_view(box_x(), box_y(grid_row));
    const patch grid_on = settled_change(grid_off);
    ASSERT_TRUE(unlike(grid_on, grid_off)) << "the grid's box is ticked";
    click_view(box_x(), box_y(time_row));
    const patch time_on = settled_change(time_off);
    ASSERT_TRUE(unlike(time_on, time_off)) << "the local times' box is ticked";
    ASSERT_TRUE(wait_until([&] { return grid_green_pixels(grab_screen(d), view_rect()) > 100; }, slow))
        << "the grid never showed";
    grab_screen(d).save_png(shot_path("menu_state_before_reset"));

    // File with Ctrl, its fourth item: Reset Database. The reset ends with the engine started again.
    ASSERT_TRUE(choose_ctrl_file_item(*frame_, 4, "database initialized"));
    ASSERT_TRUE(
        wait_until([&] { return occurrences(read_file(home_.log()), "earth::initialize()") == 2; }, slow))
        << read_file(home_.log());
    park_pointer();
    // The grid is off: neither its lines nor its labels are left.
    screenshot after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = grab_screen(d);
            return grid_green_pixels(after, view_rect()) == 0;
        },
        60s))
        << "the grid's labels stayed: " << grid_green_pixels(after, view_rect()) << " pixels";
    after.save_png(shot_path("menu_state_after_reset"));
    EXPECT_TRUE(becomes_alike(grid_off)) << "the grid's box stays ticked";
    EXPECT_TRUE(becomes_alike(time_off)) << "the local times' box stays ticked";
    EXPECT_TRUE(becomes_alike(weather_off)) << "the weather button shows the weather shown";

    // The grid's box switches the grid on, as it shows.
    click_view(box_x(), box_y(grid_row));
    EXPECT_TRUE(wait_until([&] { return grid_green_pixels(grab_screen(d), view_rect()) > 100; }, slow))
        << "the press hid the grid instead";
    EXPECT_TRUE(becomes_alike(grid_on)) << "the grid's box shows it off";
    grab_screen(d).save_png(shot_path("menu_state_grid_again"));
    close_program();
}

}  // namespace
