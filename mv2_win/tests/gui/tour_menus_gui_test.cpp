// The tour of the menus and the dialogs they open, in the real program under a window manager on a
// 1280 x 800 screen: every menu of the bar, with and without Ctrl, the nested menus of Options, and each
// item's window opened as a user opens it, checked, kept as a screenshot in build/tour and closed again.
// The Ctrl variant of the File menu lasts only while Ctrl is held: a plain File menu opened after it shows
// what the first plain one showed. Kiosk mode switched on shows the webcam button off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tour_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

// The menus' items, the first 0 (separators are no items).
constexpr int export_item = 0, import_item = 1, capture_item = 2, preferences_item = 3, exit_item = 4;
constexpr int help_update_item = 2, help_about_item = 3;
// Options menu: the three nested menus first.
constexpr int file_menu = 0, edit_menu = 1, options_menu = 2, help_menu = 3;

class tour_menus : public tour_fixture {
  protected:
    // The pixels of the rectangle on the screen now.
    std::vector<unsigned> picture_of(const screen_rect& r) {
        const screenshot shot = grab_screen(display());
        std::vector<unsigned> p;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                p.push_back(shot.at(x, y));
        return p;
    }
    screen_rect button_area(int row, int column) const {
        const auto [x, y] = tool_button(row, column);
        return {x - 10, y - 10, 20, 20};
    }

    // How far left of the second item's text the first item starts: a check box before the first item's
    // text starts it some twenty pixels further left. -1 when the menu shows fewer than two items.
    int first_item_lead(Window menu) {
        const std::vector<int> items = menu_items(menu);
        if (items.size() < 2) return -1;
        const screen_rect m = window_rect(display(), menu);
        const auto runs = text_runs(grab_screen(display()), {m.x + 2, m.y + 2, m.width - 4, m.height - 4});
        const auto left_of = [&](int centre) {
            int left = m.x + m.width;
            for (const screen_rect& run : runs)
                if (std::abs(centre_y(run) - centre) <= 6) left = std::min(left, run.x);
            return left;
        };
        return left_of(items[1]) - left_of(items[0]);
    }
    // The check of a File menu whose first item reads Export Settings..., a command: no check box before it.
    void check_no_box_before_export(tour_record& r, Window menu) {
        const int lead = first_item_lead(menu);
        // Letters start a few pixels apart by their shapes; a box before the text moves it by twenty.
        r.check(lead >= 0 && lead <= 6, "its first item, a command, shows no check box before its text",
                "the first item starts " + std::to_string(lead) + " pixels left of the second");
    }

    // Opens the item's window from the menu, visits it and closes it with Escape.
    void visit_item_window(int menu, bool ctrl, int item, const std::string& name, kind k,
                           bool titled = true) {
        std::optional<Window> shown = new_window_after([&] {
            if (const auto m = open_menu(menu, ctrl)) choose_item(*m, item);
        });
        EXPECT_TRUE(shown) << name << " did not open\n" << read_file(home_.log());
        if (!shown) {
            close_menus();
            return;
        }
        visit_window(name, *shown, k, titled);
        EXPECT_TRUE(dismiss(*shown)) << name << " did not close";
    }
};

TEST_F(tour_menus, every_menu_and_the_dialogs_its_items_open) {
    Display* d = display();
    begin_area("2 menus and their dialogs");
    ASSERT_TRUE(start_program());
    visit_window("Main window", main_window(), kind::main);

    // The four menus as they first open, without Ctrl.
    const char* names[] = {"File menu", "Edit menu", "Options menu", "Help menu"};
    screen_rect plain_file;
    std::vector<unsigned> plain_file_picture;
    for (int i = 0; i < 4; ++i) {
        const auto menu = open_menu(i, false);
        EXPECT_TRUE(menu) << names[i];
        if (menu) {
            auto r = visit_menu(names[i], *menu);
            if (i == file_menu) {
                plain_file = window_rect(d, *menu);
                plain_file_picture = picture_of(plain_file);
                check_no_box_before_export(*r, *menu);
            }
        }
        EXPECT_TRUE(close_menus());
        if (i != options_menu) continue;
        // Each nested menu of Options, opened by resting the pointer on its item in a fresh Options menu.
        const char* nested[] = {"Cloud Animation menu", "Sea Temperature Animation menu", "Map Style menu"};
        for (int item = 0; item < 3; ++item) {
            const auto options = open_menu(options_menu, false);
            const auto sub = options ? open_submenu(*options, item) : std::nullopt;
            EXPECT_TRUE(sub) << nested[item];
            if (sub) visit_menu(nested[item], *sub);
            EXPECT_TRUE(close_menus());
        }
    }

    // The File menu with Ctrl held: the kiosk switch in place of Export and Reset Database.
    {
        const auto menu = open_menu(file_menu, true);
        EXPECT_TRUE(menu);
        if (menu) {
            auto r = visit_menu("File menu with Ctrl held", *menu);
            r->check(window_rect(d, *menu).height > plain_file.height,
                     "it holds one item more than the plain File menu (Reset Database)");
        }
        EXPECT_TRUE(close_menus());
    }
    // Another menu without Ctrl, then the File menu without Ctrl: the plain menu again, item for item.
    if (open_menu(options_menu, false)) {
        EXPECT_TRUE(close_menus());
    }
    {
        const auto menu = open_menu(file_menu, false);
        EXPECT_TRUE(menu);
        if (menu) {
            auto r = visit_menu("File menu opened without Ctrl after the Ctrl variant", *menu);
            const screen_rect now = window_rect(d, *menu);
            r->check(now.height == plain_file.height,
                     "it holds the plain File menu's items, no Reset Database",
                     "its height is " + std::to_string(now.height) + " pixels, the plain menu's " +
                         std::to_string(plain_file.height));
            r->check(now == plain_file && picture_of(now) == plain_file_picture,
                     "it reads as the first plain File menu did (Export Settings..., not Kiosk Mode)",
                     "the menu's picture differs from the plain File menu's");
        }
        EXPECT_TRUE(close_menus());
    }
    // Ctrl changed between two openings of the File menu gives it back its plain items.
    for (bool ctrl : {true, false})
        if (open_menu(file_menu, ctrl)) {
            EXPECT_TRUE(close_menus());
        }

    // The File menu's windows.
    visit_item_window(file_menu, false, export_item, "Export Settings file dialog", kind::modal);
    visit_item_window(file_menu, false, import_item, "Import Settings file dialog", kind::modal);
    visit_item_window(file_menu, false, capture_item, "Save Image file dialog", kind::modal);
    visit_item_window(file_menu, false, preferences_item, "Preferences", kind::modal);
    // The Help menu's: the update check's answer and About (Help and the questions page open the browser).
    // A notice has no caption of its own.
    visit_item_window(help_menu, false, help_update_item, "Check for New Version answer", kind::modal, false);
    visit_item_window(help_menu, false, help_about_item, "About", kind::modal);

    // Kiosk mode: with the webcams shown, the switch hides them and their button shows them off.
    rest_pointer();
    const screen_rect webcam_button = button_area(2, 2);
    settled_screen();
    const auto off = picture_of(webcam_button);
    click_tool_button(2, 2);
    rest_pointer();
    EXPECT_TRUE(wait_until([&] { return picture_of(webcam_button) != off; }, 60s))
        << "the webcam button did not show the webcams on";
    if (const auto m = open_menu(file_menu, true)) choose_item(*m, export_item);
    EXPECT_TRUE(wait_until([&] { return log_has(home_, "kiosk mode on"); }, 30s)) << read_file(home_.log());
    rest_pointer();
    {
        const bool button_off = wait_until([&] { return picture_of(webcam_button) == off; }, 60s);
        auto r = visit_in_view("Tool bar in kiosk mode", {view_x(0), view_y(0), 130, 110});
        r->check(button_off, "the webcam button shows the webcams off, as kiosk mode hid them",
                 "the button still shows them on");
    }
    {
        const auto menu = open_menu(file_menu, false);
        EXPECT_TRUE(menu);
        if (menu) check_no_box_before_export(*visit_menu("File menu in kiosk mode", *menu), *menu);
        EXPECT_TRUE(close_menus());
    }
    if (const auto m = open_menu(file_menu, true)) choose_item(*m, export_item);
    EXPECT_TRUE(wait_until([&] { return log_has(home_, "kiosk mode off"); }, 30s)) << read_file(home_.log());

    // Exit, from the File menu.
    if (const auto m = open_menu(file_menu, false)) choose_item(*m, exit_item);
    EXPECT_EQ(app_->wait_exit(120s), 0) << app_->output();
    app_.reset();
}

}  // namespace
