// The real program under a window manager on a 1280 x 800 screen, driven as a user drives it, with the
// checks the tour makes of every window it opens: mapped, wholly on the screen, on top of the stacking
// order with nothing over it, a modal dialog with the keyboard, and its screenshot kept in the gallery.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"

#include "tour_gallery.h"

namespace gui_test {

class tour_fixture : public app_fixture {
  protected:
    tour_fixture() : app_fixture(1280, 800) {}
    void SetUp() override;
    void TearDown() override;

    // The part of the tour this test is: its records of an earlier run are forgotten.
    void begin_area(const std::string& area);

    // Starts the program on the fresh home, takes the agreement (visited as a window when asked) and waits
    // for the globe's first frame; stops the globe's own turning so that the screen comes to rest.
    bool start_program(bool visit_agreement = false);
    // Finds the menu bar's titles in the screenshot; how many.
    std::size_t read_menu_titles(const screenshot& shot);
    // Closes the main window and waits for the program's end.
    void end_program();

    Display* display() const { return x_.display(); }
    Window main_window() const { return main_; }
    // The globe view's rectangle on the screen.
    screen_rect view() const { return view_; }
    // A point of the view, in view pixels, on the screen.
    int view_x(int x) const { return view_.x + x; }
    int view_y(int y) const { return view_.y + y; }
    // The centre of the tool bar's button on the screen (row and column as the bar lays them out).
    std::pair<int, int> tool_button(int row, int column) const;
    void click_tool_button(int row, int column);
    // Puts the pointer over the view's empty corner, away from every window and button.
    void rest_pointer();

    // The checks of a window the user opened; the record is kept for further checks by the caller.
    // unmanaged: a window the window manager leaves alone (the splash), stacked by the X server only.
    enum class kind { tool_window, modal, main, unmanaged };
    // titled: the window has a caption of its own (the program's notices, questions and prompts have none).
    std::unique_ptr<tour_record> visit_window(const std::string& name, Window w, kind k, bool titled = true);
    // A menu's pop-up: on screen, nothing over it, its items drawn; its screenshot kept.
    std::unique_ptr<tour_record> visit_menu(const std::string& name, Window menu);
    // Something drawn inside the view (a panel, a legend, a pop-up): the main window with it on top and
    // nothing over it, its area inside the view, and the screenshot (the one given: what shows only for a
    // while is kept as it was seen).
    std::unique_ptr<tour_record> visit_in_view(const std::string& name, const screen_rect& area,
                                               const screenshot* seen = nullptr);

    // Opens the menu bar's menu by clicking its title, Ctrl held as it opens when asked; the menu's
    // pop-up once drawn.
    std::optional<Window> open_menu(int index, bool ctrl);
    // The vertical centres of the menu's items on the screen, top first, as their texts show them.
    std::vector<int> menu_items(Window menu);
    // Clicks the menu's item (0 the first); false when the menu shows fewer items.
    bool choose_item(Window menu, int item);
    // Opens the nested menu of the item by resting the pointer on it; its pop-up once drawn.
    std::optional<Window> open_submenu(Window menu, int item);
    // Closes every open menu with Escape and waits until none is mapped.
    bool close_menus();
    // The pop-up windows (menus, tooltips) mapped now.
    std::set<Window> mapped_popups() const;

    // Waits for a new managed window of the program after the action.
    std::optional<Window> new_window_after(const std::function<void()>& action,
                                           std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Closes a dialog with Escape (its keyboard focus given first) and waits until it is gone.
    bool dismiss(Window w, const char* key = "Escape");
    bool gone(Window w);

    // The screen once the program has drawn what it was asked to: unchanged over a short while.
    screenshot settled_screen();
    // The screen once it has stayed unchanged for the quiet time, or as it is at the limit.
    screenshot screen_unchanged_for(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

    std::string area_;
    int order_ = 0;
    std::unique_ptr<app_process> app_;
    std::unique_ptr<window_manager> manager_;
    Window main_ = 0;
    screen_rect view_;
    std::vector<int> menu_titles_;
    // Where the tool bar stands in the view: its stored place, until the test drags it.
    std::pair<int, int> tool_bar_origin_{5, 5};
    // The pop-ups mapped before the last menu opened: the toolkit keeps some of its own.
    std::set<Window> popups_before_;
};

// The runs of text in the area, line by line from the top and left to right in a line; a gap wider than
// `gap` pixels parts two runs. Text is dark (greyed text included) on a light ground; a selected row, in
// the selection's colour, is one run.
std::vector<screen_rect> text_runs(const screenshot& shot, const screen_rect& area, int gap = 12);
// The runs of the lowest line of text in the area: a dialog's row of buttons.
std::vector<screen_rect> lowest_line(const screenshot& shot, const screen_rect& area);
inline int centre_x(const screen_rect& r) {
    return r.x + r.width / 2;
}
inline int centre_y(const screen_rect& r) {
    return r.y + r.height / 2;
}

// Pixels of the area of the screenshot that differ from its most common colour: a flat fill has none.
int pixels_off_fill(const screenshot& shot, const screen_rect& area);

}  // namespace gui_test
