// The real program under a window manager on a 1280 x 800 screen, as a user meets its windows: every dialog
// that answers a click opens in front of the window that asked, wholly on the screen and with the keyboard,
// also when that window stays on top of the others; the webcam picture window grows to its picture without
// leaving the screen; the File menu's file dialogs carry a title, fit the screen and ask before a file is
// replaced; the arrow keys zoom the globe in and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* main_title = "Mirovanta";
// The sample server's UI texts of the tool windows' titles.
constexpr const char* favorites_title = "Favorite Views";
constexpr const char* locations_title = "Locations";
constexpr const char* webcams_title = "Webcams";
constexpr const char* daylight_title = "Daylight Animation";

// How many pixels the two rectangles share.
int common_area(const screen_rect& a, const screen_rect& b) {
    const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

class window_placement_app_test : public app_fixture {
  protected:
    window_placement_app_test() : app_fixture(1280, 800) {}

    void SetUp() override {
        app_fixture::SetUp();
        if (HasFatalFailure()) return;
        manager_ = std::make_unique<window_manager>(x_, home_);
        ASSERT_TRUE(manager_->ready()) << "the window manager did not take the screen over";
    }
    void TearDown() override {
        app_.reset();
        manager_.reset();
    }

    Display* d() const { return x_.display(); }

    void ctrl(const char* key) {
        press_key(d(), "Control_L", true);
        tap_key(d(), key);
        press_key(d(), "Control_L", false);
    }

    // Accepts the first start's agreement with Return once the window manager has given it the keyboard,
    // and waits for the main window's first frame at its settled size.
    void accept_first_start() {
        const auto agreement = wait_window(d(), "Mirovanta License", 120s);
        ASSERT_TRUE(agreement) << app_->output();
        EXPECT_TRUE(wait_until([&] { return has_input_focus(d(), *agreement); }, 30s))
            << describe_window(d(), *agreement);
        tap_key(d(), "Return");
        const auto frame = wait_window(d(), main_title, 120s);
        ASSERT_TRUE(frame) << app_->output();
        main_ = *frame;
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, 180s))
            << read_file(home_.log());
        ASSERT_TRUE(settled_view(main_));
    }

    // Gives the main window the keyboard with a click on the stars beside the globe.
    void focus_main_window() {
        const screen_rect r = window_rect(d(), main_);
        click_at(d(), r.x + 30, r.y + r.height - 30);
        EXPECT_TRUE(wait_until([&] { return has_input_focus(d(), main_); }, 30s))
            << "the main window never took the keyboard";
    }

    // Opens a tool window with its accelerator, closes it with its close box (which keeps its rectangle) and
    // opens it again: it then comes back at that rectangle above the other windows.
    Window open_tool_window_on_top(const char* key, const char* title) {
        focus_main_window();
        ctrl(key);
        auto w = wait_window(d(), title, 60s);
        EXPECT_TRUE(w) << "Ctrl+" << key << " opened no " << title;
        if (!w) return None;
        close_window(d(), *w);
        EXPECT_TRUE(wait_until([&] { return find_windows(d(), title).empty(); }, 30s));
        focus_main_window();
        ctrl(key);
        w = wait_window(d(), title, 60s);
        EXPECT_TRUE(w) << "Ctrl+" << key << " did not open " << title << " again";
        if (!w) return None;
        EXPECT_TRUE(wait_until([&] { return has_input_focus(d(), *w); }, 30s)) << describe_window(d(), *w);
        // Its buttons are found from its rectangle: the one the window manager settles on.
        EXPECT_TRUE(wait_window_settled(d(), *w)) << describe_window(d(), *w);
        return *w;
    }

    // Clicks a menu's title and waits until its pop-up is up and the program has handled the click, so that
    // the keys that follow go to the menu.
    void open_menu_at(int x, int y) {
        auto popups = [&] {
            std::vector<Window> shown;
            for (Window w : mapped_windows(d())) {
                XWindowAttributes attrs;
                if (XGetWindowAttributes(d(), w, &attrs) && attrs.override_redirect) shown.push_back(w);
            }
            return shown;
        };
        const auto before = popups();
        auto menu_up = [&] {
            for (Window w : popups())
                if (std::find(before.begin(), before.end(), w) == before.end()) return true;
            return false;
        };
        // The menu bar now and then lets a click that comes right after another window closed go by.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            click_at(d(), x, y);
            opened = wait_until(menu_up, 10s);
        }
        if (!opened) still_screen().save_png(shot_path("placement_no_menu"));
        EXPECT_TRUE(opened) << "the menu did not open; " << describe_window(d(), main_);
        EXPECT_TRUE(ping_window(d(), main_));
    }

    // The window that the action opens: a managed window that was not there before it.
    std::optional<Window> opened_by(const std::function<void()>& action) {
        const std::vector<Window> before = managed_windows(d());
        action();
        const auto opened = wait_new_window(d(), before, 30s);
        if (!opened) still_screen().save_png(shot_path("placement_nothing_opened"));
        return opened;
    }

    // What a user needs of a dialog that answers a click: it is the topmost window, wholly on the screen,
    // has the keyboard, and no window lies over any part of it.
    void expect_in_front(Window dialog, Window owner, const std::string& picture) {
        point_away_from(dialog);
        const bool front = wait_until(
            [&] {
                const auto order = stacking_order(d());
                return !order.empty() && order.back() == dialog && has_input_focus(d(), dialog) &&
                       windows_over(d(), dialog).empty();
            },
            10s);
        still_screen().save_png(shot_path(picture));
        const std::string seen = describe_window(d(), dialog) + "; it answers " + describe_window(d(), owner);
        EXPECT_TRUE(front) << picture << ": not in front with the keyboard: " << seen;
        const auto order = stacking_order(d());
        const auto at = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
        EXPECT_GT(at(dialog), at(owner)) << picture << ": below the window it answers: " << seen;
        for (Window over : windows_over(d(), dialog))
            ADD_FAILURE() << picture << ": covered by " << describe_window(d(), over) << "; " << seen;
        EXPECT_TRUE(wholly_on_screen(d(), dialog)) << picture << ": leaves the screen: " << seen;
    }

    bool is_managed(Window w) {
        const auto all = managed_windows(d());
        return std::find(all.begin(), all.end(), w) != all.end();
    }

    // Puts the pointer in a corner of the screen outside the window, so that no tooltip of the window's own
    // lies over it.
    void point_away_from(Window w) {
        const screen_rect f = frame_rect(d(), w), s = screen_area(d());
        for (const auto& [x, y] :
             {std::pair{s.width - 1, s.height - 1}, {0, s.height - 1}, {s.width - 1, 0}}) {
            if (x < f.x || x >= f.x + f.width || y < f.y || y >= f.y + f.height) {
                move_pointer(d(), x, y);
                return;
            }
        }
    }

    // Closes the window as its close box does and waits until it has gone.
    void dismiss(Window w) {
        close_window(d(), w);
        EXPECT_TRUE(wait_until([&] { return !is_managed(w); }, 30s)) << describe_window(d(), w) << " stayed";
    }

    std::unique_ptr<window_manager> manager_;
    std::unique_ptr<app_process> app_;
    Window main_ = None;
};

TEST_F(window_placement_app_test, dialogs_open_in_front_of_the_window_that_asked_and_windows_stay_on_screen) {
    // The program works in the desktop folder, where its file dialogs open.
    app_ = start_logging({}, {}, home_.desktop());
    accept_first_start();
    if (HasFatalFailure()) return;

    [&] {
        SCOPED_TRACE("favourite views");
        const Window favorites = open_tool_window_on_top("f", favorites_title);
        ASSERT_NE(favorites, None);
        // The buttons sit at the bottom right of the window, placed in the template's dialog units.
        const screen_rect r = window_rect(d(), favorites);
        const double ux = r.width / 186.0, uy = r.height / 94.0;
        auto button = [&](int from_right, int width) {
            return std::pair{r.x + r.width - static_cast<int>(ux * (from_right - width / 2.0)),
                             r.y + r.height - static_cast<int>(uy * 11)};
        };
        const auto [save_x, save_y] = button(127, 64);
        const auto prompt = opened_by([&] { click_at(d(), save_x, save_y); });
        ASSERT_TRUE(prompt) << "Save Current opened no prompt";
        expect_in_front(*prompt, favorites, "placement_favorites_save_prompt");
        // A view saved under a name, which Delete then asks about.
        type_text(d(), "Home\n");
        if (!wait_until([&] { return !is_managed(*prompt); }, 20s)) {
            ADD_FAILURE() << "Return left the prompt open";
            dismiss(*prompt);
        }
        const auto [delete_x, delete_y] = button(53, 50);
        const auto question = opened_by([&] { click_at(d(), delete_x, delete_y); });
        ASSERT_TRUE(question) << "Delete asked nothing";
        expect_in_front(*question, favorites, "placement_favorites_delete_question");
        dismiss(*question);
        dismiss(favorites);
    }();
    [&] {
        SCOPED_TRACE("location list");
        const Window list = open_tool_window_on_top("l", locations_title);
        ASSERT_NE(list, None);
        const screen_rect r = window_rect(d(), list);
        // A row of the list, then the Edit button at the bottom's middle: the cities all come from the
        // server.
        click_at(d(), r.x + 60, r.y + 60);
        // The row is selected, and Edit usable, once the program has handled the click.
        ASSERT_TRUE(ping_window(d(), list));
        const auto notice = opened_by([&] { click_at(d(), r.x + r.width / 2 + 6, r.y + r.height - 17); });
        ASSERT_TRUE(notice) << "Edit on a server city gave no notice";
        expect_in_front(*notice, list, "placement_locations_overwrite_notice");
        const auto editor = opened_by([&] { tap_key(d(), "Return"); });
        ASSERT_TRUE(editor) << "no location editor after the notice";
        expect_in_front(*editor, list, "placement_locations_edit_location");
        dismiss(*editor);
        dismiss(list);
        // Opened again, the list comes back as it was left, although the last frame the window manager drew
        // was the editor's, which has no resizing border.
        focus_main_window();
        ctrl("l");
        const auto reopened = wait_window(d(), locations_title, 60s);
        ASSERT_TRUE(reopened) << "Ctrl+l did not open " << locations_title << " again";
        const Window again = *reopened;
        EXPECT_TRUE(wait_until(
            [&] {
                const screen_rect a = window_rect(d(), again);
                return a.x == r.x && a.y == r.y && a.width == r.width && a.height == r.height;
            },
            10s))
            << "left as " << r.width << "x" << r.height << "+" << r.x << "+" << r.y << ", back as "
            << describe_window(d(), again);
        dismiss(again);
    }();
    [&] {
        SCOPED_TRACE("webcams");
        const Window list = open_tool_window_on_top("w", webcams_title);
        ASSERT_NE(list, None);
        const screen_rect r = window_rect(d(), list);
        // The last webcam of the tree: the last region opened whole, and its last line. The keys go to the
        // tree once a click on its first region's name has selected that line (its highlight shows).
        const screen_rect first_name{r.x + 46, r.y + 14, 36, 13};
        click_at(d(), first_name.x + 14, first_name.y + 6);
        EXPECT_TRUE(wait_until(
            [&] {
                const screenshot s = grab_screen(d());
                for (int y = first_name.y; y < first_name.y + first_name.height; ++y)
                    for (int x = first_name.x; x < first_name.x + first_name.width; ++x) {
                        const unsigned p = s.at(x, y);
                        if ((p & 0xFF) > 160 && (p >> 16 & 0xFF) < 120) return true;
                    }
                return false;
            },
            30s))
            << "the click selected no region";
        // Each key once the program has handled the one before.
        const auto picture = opened_by([&] {
            // The asterisk opens the selected branch whole; it takes Shift on most keyboards.
            for (const char* key : {"End", "*", "End", "Return"}) {
                ASSERT_TRUE(ping_window(d(), list));
                if (key == std::string("*"))
                    type_text(d(), key);
                else
                    tap_key(d(), key);
            }
        });
        ASSERT_TRUE(picture) << "no webcam picture window opened";
        // The window grows to its picture (320 x 240) and the band above it.
        EXPECT_TRUE(wait_until([&] { return window_rect(d(), *picture).height >= 272; }, 60s))
            << describe_window(d(), *picture) << app_->output();
        // Opened from a list that stays on top, it comes in front of that list.
        expect_in_front(*picture, list, "placement_webcam_picture");
        const screen_rect p = window_rect(d(), *picture);
        // The sample webcams come from the server: the notice that its next update may bring the webcam
        // back comes before the editor.
        const auto notice = opened_by([&] { click_at(d(), p.x + 15, p.y + 15); });
        ASSERT_TRUE(notice) << "the picture window's Edit button opened nothing";
        expect_in_front(*notice, *picture, "placement_webcam_overwrite_notice");
        const auto editor = opened_by([&] { tap_key(d(), "Return"); });
        ASSERT_TRUE(editor) << "no webcam editor after the notice";
        expect_in_front(*editor, *picture, "placement_webcam_edit_webcam");
        dismiss(*editor);
        dismiss(*picture);
        dismiss(list);
    }();
    [&] {
        SCOPED_TRACE("file dialogs");
        const std::string existing = home_.desktop() + "/existing.xml";
        std::ofstream(existing) << "kept";
        // The File menu's first three items: export, import, capture.
        for (int item = 1; item <= 3; ++item) {
            SCOPED_TRACE(item);
            focus_main_window();
            const screen_rect m = window_rect(d(), main_);
            const auto dialog = opened_by([&] {
                open_menu_at(m.x + 20, m.y + 10);
                for (int i = 0; i < item; ++i)
                    tap_key(d(), "Down");
                tap_key(d(), "Return");
            });
            ASSERT_TRUE(dialog) << "no file dialog";
            EXPECT_NE(window_title(d(), *dialog), "") << describe_window(d(), *dialog);
            expect_in_front(*dialog, main_, "placement_file_dialog_" + std::to_string(item));
            if (item == 1) {
                // Saving over a file asks first, and the file stays until the user says yes.
                const auto question = opened_by([&] {
                    ctrl("a");
                    type_text(d(), "existing.xml\n");
                });
                EXPECT_TRUE(question) << "no question before the file was replaced";
                if (question) {
                    expect_in_front(*question, *dialog, "placement_file_dialog_replace_question");
                    dismiss(*question);
                }
                EXPECT_TRUE(read_file(existing) == "kept") << "the file was replaced before the user said so";
            }
            dismiss(*dialog);
        }
    }();
    [&] {
        SCOPED_TRACE("arrow keys");
        focus_main_window();
        const screen_rect m = window_rect(d(), main_);
        // The globe's area in the view below the menu bar. The panels stay as they are.
        const screen_rect globe_view{m.x, m.y + 30, m.width, m.height - 30};
        screenshot s = still_screen();
        s.save_png(shot_path("placement_arrow_keys_before"));
        const int before = globe_area(s, globe_view);
        for (int i = 0; i < 3; ++i)
            tap_key(d(), "Up");
        s = still_screen_changed_from(s);
        s.save_png(shot_path("placement_arrow_keys_up"));
        const int nearer = globe_area(s, globe_view);
        EXPECT_GT(nearer, before / 10 * 11) << "Up zooms in: the globe grows";
        for (int i = 0; i < 6; ++i)
            tap_key(d(), "Down");
        s = still_screen_changed_from(s);
        s.save_png(shot_path("placement_arrow_keys_down"));
        const int farther = globe_area(s, globe_view);
        EXPECT_LT(farther, nearer / 10 * 9) << "Down zooms out: the globe shrinks";
    }();
    close_window(d(), main_);
    EXPECT_EQ(app_->wait_exit(60s), 0) << app_->output();
}

// The four tool windows of the Options menu, each opened with its key from the window opened before (the
// first from the main window): each takes the keyboard, lies wholly on the screen and covers none of the
// others' titles or buttons and little of them (none where the screen has room beside them). F1 and Ctrl+Q
// work from the last of them as from the main window.
TEST_F(window_placement_app_test,
       the_tool_windows_open_clear_of_each_other_and_answer_the_main_windows_keys) {
    // A stand-in for the browser, which notes the page it is asked to show.
    const std::string bin = home_.root() + "/bin", opened = home_.root() + "/opened";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << opened << "\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    app_ = start_logging({}, {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    accept_first_start();
    if (HasFatalFailure()) return;
    focus_main_window();

    Window keys_in = main_;
    std::vector<Window> tools;
    for (const auto& [key, title] : {std::pair{"l", locations_title},
                                     {"w", webcams_title},
                                     {"f", favorites_title},
                                     {"d", daylight_title}}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(has_input_focus(d(), keys_in)) << describe_window(d(), keys_in);
        ctrl(key);
        const auto w = wait_window(d(), title, 60s);
        ASSERT_TRUE(w) << "Ctrl+" << key << " in " << window_title(d(), keys_in) << " opened nothing";
        ASSERT_TRUE(wait_window_settled(d(), *w)) << describe_window(d(), *w);
        EXPECT_TRUE(wait_until([&] { return has_input_focus(d(), *w); }, 30s)) << describe_window(d(), *w);
        EXPECT_TRUE(wholly_on_screen(d(), *w)) << describe_window(d(), *w);
        // Where the screen has no room left beside the others, it covers little of one and no title.
        const screen_rect r = frame_rect(d(), *w);
        for (Window other : tools) {
            const screen_rect o = frame_rect(d(), other);
            const screen_rect title_bar{o.x, o.y, o.width, 30};
            EXPECT_EQ(common_area(r, title_bar), 0)
                << describe_window(d(), *w) << " covers the title of " << describe_window(d(), other);
            // The buttons along the bottom, inside the window's margin.
            const screen_rect buttons{o.x + 10, o.y + o.height - 45, o.width - 20, 45};
            EXPECT_EQ(common_area(r, buttons), 0)
                << describe_window(d(), *w) << " covers the buttons of " << describe_window(d(), other);
            EXPECT_LE(common_area(r, o), o.width * o.height / 10)
                << describe_window(d(), *w) << " covers much of " << describe_window(d(), other);
        }
        tools.push_back(*w);
        keys_in = *w;
    }
    point_away_from(keys_in);
    still_screen().save_png(shot_path("placement_four_tool_windows"));

    tap_key(d(), "F1");
    EXPECT_TRUE(wait_until([&] { return read_file(opened).find("manual") != std::string::npos; }, 60s))
        << "F1 in " << window_title(d(), keys_in) << " opened no help page\n"
        << read_file(home_.log());
    std::vector<screen_rect> open_at;
    for (Window w : tools)
        open_at.push_back(frame_rect(d(), w));
    ctrl("q");
    EXPECT_EQ(app_->wait_exit(60s), 0)
        << "Ctrl+Q in " << window_title(d(), keys_in) << " did not end the program";
    // Left open at the end, each keeps the place it had, as its close box would keep it.
    const char* ids[] = {"city_window", "webcamlist_window", "favorites_window", "time_window"};
    for (std::size_t i = 0; i < open_at.size(); ++i) {
        const auto stored = stored_window(home_.database(), ids[i]);
        ASSERT_TRUE(stored) << ids[i] << " kept no place";
        EXPECT_GE(common_area(*stored, open_at[i]), stored->width * stored->height * 9 / 10)
            << ids[i] << " kept " << describe(*stored) << " for a window at " << describe(open_at[i]);
    }
}

}  // namespace
