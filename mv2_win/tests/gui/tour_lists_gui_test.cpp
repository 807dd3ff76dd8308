// The tour of the tool windows of the Options menu and of every dialog their buttons open, in the real
// program under a window manager on a 1280 x 800 screen: the location list with its editor, notice and
// question; the webcam list with its editors, a webcam's picture window and the editor its Edit button
// opens; the favourite views with the prompt that saves one and the question that deletes it; the daylight
// animation. Each window is opened as a user opens it, checked (on top, nothing over it, the keyboard for a
// modal one), kept as a screenshot in build/tour and closed again. (A webcam is deleted without a question:
// no window to visit.)
#include <gtest/gtest.h>

#include "tour_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr int options_menu = 2;
// The Options menu's items below its three nested menus.
constexpr int location_list_item = 3, webcam_list_item = 4, favorites_item = 5, daylight_item = 6;

class tour_lists : public tour_fixture {
  protected:
    std::optional<Window> open_from_options(int item, const char* title) {
        const auto shown = new_window_after([&] {
            if (const auto m = open_menu(options_menu, false)) choose_item(*m, item);
        });
        EXPECT_TRUE(shown) << title << " did not open";
        return shown;
    }
    // The runs of text of the lowest line of the window: its buttons, left to right.
    std::vector<screen_rect> buttons_of(Window w) {
        return lowest_line(settled_screen(), window_rect(display(), w));
    }
    // Clicks the button (0 the leftmost of the lowest row); the new window it opens, if any.
    std::optional<Window> press(Window w, std::size_t button, const std::string& what,
                                std::chrono::milliseconds limit = 60s) {
        const auto row = buttons_of(w);
        EXPECT_GT(row.size(), button) << what << ": the window shows " << row.size() << " buttons";
        if (row.size() <= button) return std::nullopt;
        const auto shown = new_window_after(
            [&] { click_at(display(), centre_x(row[button]), centre_y(row[button])); }, limit);
        EXPECT_TRUE(shown) << what << " opened no window";
        return shown;
    }
    // Visits the dialog the button opens and closes it with Escape.
    void visit_and_dismiss(std::optional<Window> w, const std::string& name, bool titled = true) {
        if (!w) return;
        visit_window(name, *w, kind::modal, titled);
        EXPECT_TRUE(dismiss(*w)) << name << " did not close";
    }
    // Opens the webcam tree down to the first webcam of its first region and selects it: Right opens a
    // row, or goes to its first child when it is open, and does nothing on a webcam. The selected row.
    std::optional<screen_rect> select_first_webcam(Window list) {
        Display* d = display();
        const screen_rect r = window_rect(d, list);
        const screen_rect tree{r.x + 8, r.y + 8, r.width - 20, r.height * 55 / 100};
        const auto rows = text_runs(settled_screen(), tree);
        if (rows.empty()) return std::nullopt;
        click_at(d, rows[0].x + rows[0].width - 10, centre_y(rows[0]));
        // The selected row, in the selection's blue, once the keys have been handled.
        auto selected_row = [&]() -> std::optional<screen_rect> {
            const screenshot shot = settled_screen();
            for (int y = tree.y; y < tree.y + tree.height; ++y)
                for (int x = tree.x; x < tree.x + tree.width; ++x) {
                    const unsigned c = shot.at(x, y);
                    if ((c & 0xFF) > 0xC0 && (c >> 16) < 0x80) return screen_rect{x, y, 10, 14};
                }
            return std::nullopt;
        };
        std::optional<screen_rect> selected = selected_row();
        // A row opened keeps the selection once; a webcam keeps it for good.
        for (int i = 0, unchanged = 0; i < 12 && unchanged < 2; ++i) {
            tap_key(d, "Right");
            const auto now = selected_row();
            unchanged = now == selected ? unchanged + 1 : 0;
            selected = now;
        }
        return selected;
    }
    void close(Window w, const char* name) {
        close_window(display(), w);
        EXPECT_TRUE(gone(w)) << name << " did not close";
    }
};

TEST_F(tour_lists, the_tool_windows_and_every_dialog_their_buttons_open) {
    Display* d = display();
    begin_area("3 tool windows and their dialogs");
    ASSERT_TRUE(start_program());

    // Locations: a new location, then a listed server city's editor behind its notice, then the
    // question before a server city is deleted.
    if (const auto list = open_from_options(location_list_item, "Locations")) {
        visit_window("Locations", *list, kind::tool_window);
        visit_and_dismiss(press(*list, 0, "New"), "Edit Location for a new location");
        // The list's first row below its header: a city of the server's list.
        const screen_rect r = window_rect(d, *list);
        const auto lines = text_runs(settled_screen(), {r.x + 4, r.y + 4, r.width - 8, r.height - 140});
        ASSERT_GE(lines.size(), 3u) << "the list shows its header and rows";
        click_at(d, lines[2].x + 5, centre_y(lines[2]));
        const auto notice = press(*list, 1, "Edit");
        if (notice) {
            visit_window("Overwrite notice before editing a server city", *notice, kind::modal, false);
            const auto editor = new_window_after([&] { dismiss(*notice, "Return"); });
            EXPECT_TRUE(editor) << "no Edit Location after the notice";
            visit_and_dismiss(editor, "Edit Location for a server city");
        }
        click_at(d, lines[2].x + 5, centre_y(lines[2]));
        visit_and_dismiss(press(*list, 2, "Delete"), "Question before deleting a server city", false);
        close(*list, "Locations");
    }

    // Webcams: a new webcam with a new location made from its editor, a listed webcam's editor, its picture
    // window and the editor that window's Edit button opens, and the question before deleting it.
    if (const auto list = open_from_options(webcam_list_item, "Webcams")) {
        visit_window("Webcams", *list, kind::tool_window);
        if (const auto editor = press(*list, 0, "New")) {
            visit_window("Edit Webcam for a new webcam", *editor, kind::modal);
            // "New location" stands at the right of the location group, on its third line.
            const screen_rect e = window_rect(d, *editor);
            const auto runs =
                text_runs(settled_screen(), {e.x + e.width / 2, e.y, e.width / 2, e.height / 2});
            std::optional<Window> location;
            for (auto it = runs.rbegin(); it != runs.rend() && !location; ++it)
                if (it->x > e.x + e.width * 2 / 3)
                    location = new_window_after([&] { click_at(d, centre_x(*it), centre_y(*it)); }, 20s);
            EXPECT_TRUE(location) << "New location opened no window";
            // The selected city is the server's, so its editor comes after the notice.
            if (location && window_title(d, *location).empty()) {
                const Window notice = *location;
                visit_window("Notice before editing a server city from Edit Webcam", notice, kind::modal,
                             false);
                location = new_window_after([&] { dismiss(notice, "Return"); });
            }
            visit_and_dismiss(location, "Edit Location from Edit Webcam");
            EXPECT_TRUE(dismiss(*editor));
        }
        auto webcam = select_first_webcam(*list);
        ASSERT_TRUE(webcam) << "no webcam row selected";
        const auto edit_notice_or_editor = press(*list, 1, "Edit");
        if (edit_notice_or_editor) {
            std::optional<Window> editor = edit_notice_or_editor;
            if (window_title(d, *editor).empty()) {
                visit_window("Overwrite notice before editing a server webcam", *editor, kind::modal, false);
                editor = new_window_after([&] { dismiss(*edit_notice_or_editor, "Return"); });
            }
            visit_and_dismiss(editor, "Edit Webcam for a listed webcam");
        }
        // A double click on the webcam: its picture window, and the editor of its Edit button. The picture
        // comes a while after the window, as over a slow line.
        webcam = select_first_webcam(*list);
        ASSERT_TRUE(webcam) << "no webcam row selected";
        server_.set_fault(sample::fault::stalled_body, "webcams/", 1);
        // A loaded server may take the two clicks for two single ones, as it may a user's: they click again.
        // A window that comes only during a later try is still the first double click's.
        const auto before = managed_windows(d);
        std::optional<Window> picture;
        for (int attempt = 0; attempt < 3 && !picture; ++attempt) {
            click_at(d, webcam->x + 5, centre_y(*webcam));
            click_at(d, webcam->x + 5, centre_y(*webcam));
            picture = wait_new_window(d, before, 15s);
        }
        if (picture) wait_window_settled(d, *picture, 180s);
        EXPECT_TRUE(picture) << "a double click on a webcam opened no picture window at "
                             << describe(*webcam);
        const std::optional<screen_rect> first_place =
            picture ? std::optional(frame_rect(d, *picture)) : std::nullopt;
        server_.release_stalled();
        if (picture) {
            // The window grows to its picture once the picture has come.
            EXPECT_TRUE(wait_until(
                [&] {
                    const screen_rect p = window_rect(d, *picture);
                    return p.width > 200 && p.height > 150;
                },
                60s));
            visit_window("Webcam picture window", *picture, kind::tool_window)
                ->note("before its picture came the window stood at " + describe(*first_place));
            // Its Edit button: the first of the band's two buttons at its top left.
            const screen_rect p = window_rect(d, *picture);
            const auto editor = new_window_after([&] { click_at(d, p.x + 15, p.y + 15); });
            EXPECT_TRUE(editor) << "the picture window's Edit button opened no window";
            if (editor && window_title(d, *editor).empty()) {
                const auto notice = editor;
                visit_window("Overwrite notice before editing from the picture window", *notice, kind::modal,
                             false);
                visit_and_dismiss(new_window_after([&] { dismiss(*notice, "Return"); }),
                                  "Edit Webcam from the picture window");
            } else {
                visit_and_dismiss(editor, "Edit Webcam from the picture window");
            }
            close(*picture, "the webcam picture window");
        }
        // Delete asks first about a webcam of the server's; Escape keeps it.
        webcam = select_first_webcam(*list);
        ASSERT_TRUE(webcam) << "no webcam row selected";
        visit_and_dismiss(press(*list, 2, "Delete"), "Question before deleting a server webcam", false);
        close(*list, "Webcams");
    }

    // Favourite views: the prompt that saves the current view, then the question that deletes it.
    if (const auto list = open_from_options(favorites_item, "Favorite Views")) {
        visit_window("Favorite Views", *list, kind::tool_window);
        if (const auto prompt = press(*list, 0, "Save")) {
            visit_window("Prompt to save the current view", *prompt, kind::modal, false);
            for (const char* key : {"t", "o", "u", "r"})
                tap_key(d, key);
            EXPECT_TRUE(dismiss(*prompt, "Return"));
        }
        const screen_rect r = window_rect(d, *list);
        const auto names = text_runs(settled_screen(), {r.x + 8, r.y + 8, r.width - 16, r.height / 2});
        EXPECT_FALSE(names.empty()) << "the saved view is not listed";
        if (!names.empty()) click_at(d, names[0].x + 10, centre_y(names[0]));
        visit_and_dismiss(press(*list, 1, "Delete"), "Question before deleting a view", false);
        close(*list, "Favorite Views");
    }

    // The daylight animation.
    if (const auto daylight = open_from_options(daylight_item, "Daylight Animation")) {
        visit_window("Daylight Animation", *daylight, kind::tool_window);
        close(*daylight, "Daylight Animation");
    }
    end_program();
}

}  // namespace
