// Kiosk mode in the real program: the File menu opened with Ctrl held switches it on; then the list windows,
// Exit and the close box are refused whichever way they are asked for, while the globe keeps turning and
// the daylight window still opens. Switched off, the refused commands work again, the webcams stay hidden
// and closing the main window ends the program even with a list window open; stored, the mode holds from the
// next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* main_title = "Mirovanta";
// The program with its globe is slow in a sanitizer build on a busy machine.
constexpr auto slow = std::chrono::seconds(180);

// The pop-up windows (menus) mapped on the screen now.
std::set<Window> mapped_popups(Display* d) {
    std::set<Window> popups;
    for (Window w : mapped_windows(d)) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, w, &attrs) && attrs.override_redirect) popups.insert(w);
    }
    return popups;
}

// The menu's own picture is on the screen: its light background covers most of its rectangle. A new menu
// window shows what lay under it until the program paints it, and a closed menu's picture stays on the screen
// until the window under it paints again.
bool menu_picture_at(const screenshot& shot, const screen_rect& m) {
    long light = 0, all = 0;
    for (int y = std::max(m.y, 0); y < std::min(m.y + m.height, shot.height); ++y)
        for (int x = std::max(m.x, 0); x < std::min(m.x + m.width, shot.width); ++x) {
            const unsigned c = shot.at(x, y);
            light += std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) >= 0xE0;
            ++all;
        }
    return all > 0 && 2 * light > all;
}

class kiosk_gui_test : public app_fixture {
  protected:
    // Starts the program on a fresh home, accepts the agreement and waits for the globe's first frame.
    std::optional<Window> start_first_time(std::unique_ptr<app_process>& app) {
        app = start_logging();
        if (!wait_window(x_.display(), "Mirovanta License")) return std::nullopt;
        tap_key(x_.display(), "Return");
        return shown_main_window(*app);
    }
    std::optional<Window> shown_main_window(app_process& app) {
        const auto frame = wait_window(x_.display(), main_title);
        EXPECT_TRUE(frame) << app.output();
        if (!frame) return std::nullopt;
        EXPECT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow))
            << read_file(home_.log());
        // Keys go to the window under the pointer: no window manager gives the focus.
        const screen_rect r = window_rect(x_.display(), *frame);
        move_pointer(x_.display(), r.x + r.width / 2, r.y + r.height / 2);
        return frame;
    }

    // Clicks the File title at the left of the menu bar; the menu's pop-up window once it is mapped.
    std::optional<Window> open_file_menu(Window frame) {
        Display* d = x_.display();
        const screen_rect r = window_rect(d, frame);
        const std::set<Window> open_before = mapped_popups(d);
        std::optional<Window> menu;
        move_pointer(d, r.x + 20, r.y + 10);
        press_button(d, 1, true);
        press_button(d, 1, false);
        wait_until(
            [&] {
                for (Window w : mapped_popups(d))
                    if (!open_before.count(w)) menu = w;
                return menu.has_value();
            },
            30s);
        return menu;
    }

    // Opens the File menu with Ctrl held, which turns its first item into the kiosk switch, and chooses
    // that item; true once the log shows the line the switch writes.
    bool choose_kiosk_switch(Window frame, const std::string& logged_line) {
        Display* d = x_.display();
        const std::size_t before = occurrences(read_file(home_.log()), logged_line);
        const screen_rect r = window_rect(d, frame);
        press_key(d, "Control_L", true);
        const std::optional<Window> menu = open_file_menu(frame);
        // The program reads Ctrl as it opens the menu, which it has done once it paints the menu; a menu
        // seen mapped may not have been opened by the program yet.
        screen_rect m;
        screenshot shot;
        const bool drawn = menu && wait_until([&] { return menu_drawn(*menu, m, shot); }, 30s);
        press_key(d, "Control_L", false);
        EXPECT_TRUE(menu) << "the File menu did not open";
        EXPECT_TRUE(drawn) << "the File menu was not drawn";
        if (!drawn) return false;
        // The first item, by the keyboard: where the menu lays out its items is the toolkit's business.
        tap_key(d, "Down");
        tap_key(d, "Return");
        const bool switched =
            wait_until([&] { return occurrences(read_file(home_.log()), logged_line) > before; }, 30s);
        EXPECT_TRUE(switched) << read_file(home_.log());
        EXPECT_TRUE(menu_gone(*menu, m));
        // Back over the view, where the keys go.
        move_pointer(d, r.x + r.width / 2, r.y + r.height / 2);
        return switched;
    }

    // Opens the File menu, with Ctrl held or not, waits until its items are drawn, keeps the screen as the
    // named picture and closes the menu again: the menu's rectangle and the screen, when it opened.
    struct shown_menu {
        screen_rect rect;
        screenshot shot;
    };
    static int text_pixels(const shown_menu& m, unsigned below) {
        int n = 0;
        for (int y = m.rect.y; y < m.rect.y + m.rect.height; ++y)
            for (int x = m.rect.x; x < m.rect.x + m.rect.width; ++x) {
                const unsigned c = m.shot.at(x, y);
                n += std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) < below;
            }
        return n;
    }
    std::optional<shown_menu> show_file_menu(Window frame, bool ctrl, const std::string& picture) {
        Display* d = x_.display();
        const screen_rect r = window_rect(d, frame);
        if (ctrl) press_key(d, "Control_L", true);
        const std::optional<Window> menu = open_file_menu(frame);
        if (!menu) {
            if (ctrl) press_key(d, "Control_L", false);
            return std::nullopt;
        }
        shown_menu m{window_rect(d, *menu), {}};
        // Drawn: the menu's background is painted and the item texts, greyed or not, stand out from it. Ctrl
        // stays down until then: the program reads it as it fills the menu.
        const bool drawn =
            wait_until([&] { return menu_drawn(*menu, m.rect, m.shot) && text_pixels(m, 0xC0) > 300; }, 30s);
        if (ctrl) press_key(d, "Control_L", false);
        EXPECT_TRUE(drawn) << "the File menu's items were not drawn";
        m.shot.save_png(shot_path(picture));
        tap_key(d, "Escape");
        EXPECT_TRUE(menu_gone(*menu, m.rect));
        move_pointer(d, r.x + r.width / 2, r.y + r.height / 2);
        return m;
    }

    // Opens the File menu without Ctrl and counts the pixels of dark (enabled) item text in it once its
    // items are drawn, keeping the screen as the named picture; then closes it. -1 when it did not open.
    int enabled_text_in_file_menu(Window frame, const std::string& picture) {
        const std::optional<shown_menu> m = show_file_menu(frame, false, picture);
        return m ? text_pixels(*m, 0x60) : -1;
    }

    // One look at the menu: its rectangle, the screen, and whether its own picture is there. The program
    // resizes a menu whose items it changes as it opens it; a rectangle read before the screen and found
    // changed after it is not taken.
    bool menu_drawn(Window menu, screen_rect& m, screenshot& shot) {
        Display* d = x_.display();
        m = window_rect(d, menu);
        shot = grab_screen(d);
        return window_rect(d, menu) == m && menu_picture_at(shot, m);
    }

    // True once the menu is closed and its picture has left the screen, so that the next menu's is its own.
    bool menu_gone(Window menu, const screen_rect& m) {
        Display* d = x_.display();
        return wait_until(
            [&] { return !mapped_popups(d).count(menu) && !menu_picture_at(grab_screen(d), m); }, 30s);
    }

    // Taps Ctrl and the key; true once the log shows that the command was refused.
    bool refused(const char* key, int command) {
        const std::string line = "command " + std::to_string(command) + " refused in kiosk mode";
        const std::size_t before = occurrences(read_file(home_.log()), line);
        press_key(x_.display(), "Control_L", true);
        tap_key(x_.display(), key);
        press_key(x_.display(), "Control_L", false);
        return wait_until([&] { return occurrences(read_file(home_.log()), line) > before; }, 30s);
    }
    void tap_ctrl(const char* key) {
        press_key(x_.display(), "Control_L", true);
        tap_key(x_.display(), key);
        press_key(x_.display(), "Control_L", false);
    }
};

TEST_F(kiosk_gui_test, the_hidden_switch_locks_the_lists_exit_and_the_close_box_until_it_is_switched_off) {
    Display* d = x_.display();
    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();
    const screen_rect r = window_rect(d, *frame);

    const int enabled_before = enabled_text_in_file_menu(*frame, "file_menu");
    EXPECT_GT(enabled_before, 50) << "the File menu's items are enabled outside kiosk mode";
    ASSERT_TRUE(choose_kiosk_switch(*frame, "kiosk mode on"));
    // Every item of the File menu is greyed.
    EXPECT_EQ(enabled_text_in_file_menu(*frame, "kiosk_file_menu"), 0);
    // Each list window, Exit and the close box are refused, and no window comes of them.
    const struct {
        const char* key;
        int command;
        const char* window;
    } locked[] = {{"l", 32788, "Locations"},
                  {"w", 32787, "Webcams"},
                  {"f", 32793, "Favorite Views"},
                  {"q", 57665, nullptr}};
    for (const auto& l : locked) {
        EXPECT_TRUE(refused(l.key, l.command)) << "Ctrl+" << l.key << "\n" << read_file(home_.log());
        if (l.window) {
            EXPECT_TRUE(find_windows(d, l.window).empty()) << l.window;
        }
    }
    close_window(d, *frame);
    EXPECT_TRUE(wait_until([&] { return log_has(home_, "close refused in kiosk mode"); }, 30s))
        << read_file(home_.log());
    EXPECT_TRUE(app->running());
    EXPECT_FALSE(log_has(home_, "main window closed"));

    // What kiosk mode allows still opens: the daylight animation.
    tap_ctrl("d");
    const auto daylight = wait_window(d, "Daylight Animation", slow);
    EXPECT_TRUE(daylight) << read_file(home_.log());
    if (daylight) close_window(d, *daylight);
    EXPECT_TRUE(wait_until([&] { return find_windows(d, "Daylight Animation").empty(); }, 30s));

    // The screen still shows the lit globe, turning by itself.
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2 + 10;
    screenshot shown;
    ASSERT_TRUE(wait_until(
        [&] {
            shown = grab_screen(d);
            return lit(shown.at(cx, cy));
        },
        slow))
        << "the view's centre stays dark";
    shown.save_png(shot_path("kiosk_globe"));
    EXPECT_TRUE(wait_until([&] { return changed_pixels(shown, grab_screen(d), r) > 2000; }, slow))
        << "the globe stopped turning";

    // Switched off, the same key opens its window and the close box ends the program.
    ASSERT_TRUE(choose_kiosk_switch(*frame, "kiosk mode off"));
    tap_ctrl("l");
    EXPECT_TRUE(wait_window(d, "Locations", slow)) << read_file(home_.log());
    close_window(d, *frame);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    const auto stored = stored_settings(home_.database(), {"kiosk", "show_webcams"});
    EXPECT_EQ(stored.at("kiosk"), 0);
    EXPECT_EQ(stored.at("show_webcams"), 0)
        << "switching kiosk mode on hid the webcams; off leaves them hidden";
}

TEST_F(kiosk_gui_test, the_file_menu_opened_with_ctrl_fits_its_extra_item_and_the_next_plain_one_no_more) {
    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();
    const auto plain = show_file_menu(*frame, false, "file_menu_plain");
    ASSERT_TRUE(plain) << "the File menu did not open";
    // Twice each way: every change of Ctrl between two openings adds or removes Reset Database.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto with_ctrl = show_file_menu(*frame, true, "file_menu_ctrl");
        ASSERT_TRUE(with_ctrl) << "the File menu did not open";
        // One item more, all of it shown: no scroll arrows hide the last items.
        EXPECT_GT(with_ctrl->rect.height, plain->rect.height + 10)
            << "the menu kept its height with Reset Database in it";
        EXPECT_LT(with_ctrl->rect.height, plain->rect.height * 4 / 3);
        EXPECT_GT(text_pixels(*with_ctrl, 0x60), text_pixels(*plain, 0x60)) << "the extra item's text shows";
        const auto again = show_file_menu(*frame, false, "file_menu_plain_again");
        ASSERT_TRUE(again) << "the File menu did not open";
        EXPECT_EQ(again->rect.height, plain->rect.height) << "Reset Database left a gap";
    }
    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
}

TEST_F(kiosk_gui_test, a_stored_kiosk_setting_holds_from_the_next_start) {
    Display* d = x_.display();
    {
        std::unique_ptr<app_process> app;
        const auto frame = start_first_time(app);
        ASSERT_TRUE(frame) << app->output();
        close_window(d, *frame);
        ASSERT_EQ(app->wait_exit(slow), 0) << app->output();
    }
    ASSERT_TRUE(store_setting(home_.database(), "kiosk", 1));

    std::filesystem::remove(home_.log());  // the next start writes a log of its own
    auto app = start_logging();
    const auto frame = shown_main_window(*app);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(refused("q", 57665)) << read_file(home_.log());
    close_window(d, *frame);
    EXPECT_TRUE(wait_until([&] { return log_has(home_, "close refused in kiosk mode"); }, 30s))
        << read_file(home_.log());
    EXPECT_TRUE(app->running());

    // Left through the hidden switch, the program closes and stores the mode off.
    ASSERT_TRUE(choose_kiosk_switch(*frame, "kiosk mode off"));
    close_window(d, *frame);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    EXPECT_EQ(stored_settings(home_.database(), {"kiosk"}).at("kiosk"), 0);
}

}  // namespace
