// The real program's menu bar as a user meets it: the program started on a fresh home with the agreement
// taken, its menus opened by a click on their titles, with Ctrl held or not, looked at once the program has
// drawn their items, and their items chosen with the keyboard.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace gui_test {

constexpr const char* main_title = "Mirovanta";
// The program with its globe is slow in a sanitizer build on a busy machine.
constexpr auto slow = std::chrono::seconds(180);
// How long a menu may take to open, draw or close.
constexpr auto menu_wait = std::chrono::seconds(30);

// The pop-up windows (menus) mapped on the screen now.
inline std::set<Window> mapped_popups(Display* d) {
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
inline bool menu_picture_at(const screenshot& shot, const screen_rect& m) {
    long light = 0, all = 0;
    for (int y = std::max(m.y, 0); y < std::min(m.y + m.height, shot.height); ++y)
        for (int x = std::max(m.x, 0); x < std::min(m.x + m.width, shot.width); ++x) {
            const unsigned c = shot.at(x, y);
            light += std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) >= 0xE0;
            ++all;
        }
    return all > 0 && 2 * light > all;
}

class menu_bar_fixture : public app_fixture {
  protected:
    // A menu as the program drew it: its window, its rectangle and the screen once its items were drawn.
    struct shown_menu {
        Window window = 0;
        screen_rect rect;
        screenshot shot;
    };

    // Starts the program on a fresh home, accepts the agreement and waits for the globe's first frame.
    std::optional<Window> start_first_time(std::unique_ptr<app_process>& app) {
        app = start_logging();
        if (!wait_window(x_.display(), "Mirovanta License", slow)) return std::nullopt;
        tap_key(x_.display(), "Return");
        return shown_main_window(*app);
    }
    std::optional<Window> shown_main_window(app_process& app) {
        const auto frame = wait_window(x_.display(), main_title, slow);
        EXPECT_TRUE(frame) << app.output();
        if (!frame) return std::nullopt;
        EXPECT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow))
            << read_file(home_.log());
        // Measures begin once the window manager and the program are done with the window.
        const auto view = settled_view(*frame, slow);
        if (!view) return std::nullopt;
        // Keys go to the window under the pointer when no window manager gives the focus.
        move_pointer(x_.display(), view->x + view->width / 2, view->y + view->height / 2);
        return frame;
    }

    // Clicks the menu bar at x pixels from the frame's left edge; the menu's pop-up window once it is mapped.
    std::optional<Window> open_menu_at(Window frame, int x) {
        Display* d = x_.display();
        const screen_rect r = window_rect(d, frame);
        const std::set<Window> open_before = mapped_popups(d);
        std::optional<Window> menu;
        move_pointer(d, r.x + x, r.y + 10);
        press_button(d, 1, true);
        press_button(d, 1, false);
        wait_until(
            [&] {
                for (Window w : mapped_popups(d))
                    if (!open_before.count(w)) menu = w;
                return menu.has_value();
            },
            menu_wait);
        return menu;
    }
    // The File title is the first of the bar.
    std::optional<Window> open_file_menu(Window frame) { return open_menu_at(frame, 20); }

    // The pixels of the menu's rectangle darker than `below` in every channel: its item texts.
    static int text_pixels(const shown_menu& m, unsigned below) {
        int n = 0;
        for (int y = m.rect.y; y < m.rect.y + m.rect.height; ++y)
            for (int x = m.rect.x; x < m.rect.x + m.rect.width; ++x) {
                const unsigned c = m.shot.at(x, y);
                n += std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) < below;
            }
        return n;
    }

    // Opens the menu whose title lies x pixels from the frame's left edge, with Ctrl held or not, and waits
    // until its items are drawn; the menu stays open.
    std::optional<shown_menu> open_and_draw(Window frame, int x, bool ctrl) {
        Display* d = x_.display();
        if (ctrl) press_key(d, "Control_L", true);
        const std::optional<Window> menu = open_menu_at(frame, x);
        if (!menu) {
            if (ctrl) press_key(d, "Control_L", false);
            return std::nullopt;
        }
        shown_menu m{*menu, window_rect(d, *menu), {}};
        // Drawn: the menu's background is painted and the item texts, greyed or not, stand out from it. Ctrl
        // stays down until then: the program reads it as it fills the menu.
        const bool drawn = wait_until(
            [&] { return menu_drawn(*menu, m.rect, m.shot) && text_pixels(m, 0xC0) > 300; }, menu_wait);
        if (ctrl) press_key(d, "Control_L", false);
        EXPECT_TRUE(drawn) << "the menu's items were not drawn";
        if (!drawn) return std::nullopt;
        return m;
    }

    // Closes the open menu with Escape and puts the pointer back over the view.
    void close_menu(Window frame, const shown_menu& m) {
        Display* d = x_.display();
        tap_key(d, "Escape");
        EXPECT_TRUE(menu_gone(m.window, m.rect));
        const screen_rect r = window_rect(d, frame);
        move_pointer(d, r.x + r.width / 2, r.y + r.height / 2);
    }

    // Opens the menu, keeps the screen as the named picture once its items are drawn, and closes it again.
    std::optional<shown_menu> show_menu_at(Window frame, int x, bool ctrl, const std::string& picture) {
        std::optional<shown_menu> m = open_and_draw(frame, x, ctrl);
        if (!m) return m;
        m->shot.save_png(shot_path(picture));
        close_menu(frame, *m);
        return m;
    }
    std::optional<shown_menu> show_file_menu(Window frame, bool ctrl, const std::string& picture) {
        return show_menu_at(frame, 20, ctrl, picture);
    }

    // Opens the File menu with Ctrl held, goes down to its n-th item (separators are passed over) and chooses
    // it; true once the log holds one more of the line the command writes.
    bool choose_ctrl_file_item(Window frame, int n, const std::string& logged_line) {
        Display* d = x_.display();
        const std::size_t before = occurrences(read_file(home_.log()), logged_line);
        const std::optional<shown_menu> m = open_and_draw(frame, 20, true);
        EXPECT_TRUE(m) << "the File menu did not open";
        if (!m) return false;
        // By the keyboard: where the menu lays out its items is the toolkit's business.
        for (int i = 0; i < n; ++i)
            tap_key(d, "Down");
        tap_key(d, "Return");
        const bool chosen =
            wait_until([&] { return occurrences(read_file(home_.log()), logged_line) > before; }, slow);
        EXPECT_TRUE(chosen) << read_file(home_.log());
        EXPECT_TRUE(menu_gone(m->window, m->rect));
        // Back over the view, where the keys go.
        const screen_rect r = window_rect(d, frame);
        move_pointer(d, r.x + r.width / 2, r.y + r.height / 2);
        return chosen;
    }
    // The Ctrl variant of the File menu's first item switches kiosk mode.
    bool choose_kiosk_switch(Window frame, const std::string& logged_line) {
        return choose_ctrl_file_item(frame, 1, logged_line);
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
            [&] { return !mapped_popups(d).count(menu) && !menu_picture_at(grab_screen(d), m); }, menu_wait);
    }
};

}  // namespace gui_test
