// Kiosk mode in the real program: the File menu opened with Ctrl held switches it on (its first item then
// shows a check box, ticked while kiosk mode is on; Export Settings shows none); then the list windows,
// Exit and the close box are refused whichever way they are asked for, while the globe keeps turning and
// the daylight window still opens. Switched off, the refused commands work again, the webcams stay hidden
// and closing the main window ends the program even with a list window open; stored, the mode holds from the
// next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "menu_bar_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

class kiosk_gui_test : public menu_bar_fixture {
  protected:
    // Opens the File menu without Ctrl and counts the pixels of dark (enabled) item text in it once its
    // items are drawn, keeping the screen as the named picture; then closes it. -1 when it did not open.
    int enabled_text_in_file_menu(Window frame, const std::string& picture) {
        const std::optional<shown_menu> m = show_file_menu(frame, false, picture);
        return m ? text_pixels(*m, 0x60) : -1;
    }
    // The Help menu's title lies right of File, Edit and Options.
    int enabled_text_in_help_menu(Window frame, const std::string& picture) {
        const std::optional<shown_menu> m = show_menu_at(frame, 169, false, picture);
        return m ? text_pixels(*m, 0x60) : -1;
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
    // What the menu draws left of its first item's text, a check box ticked or not: the pixels of the first
    // item's line between the menu's left edge and where the item texts begin, and how many of them stand out
    // from the menu's ground (none when nothing is drawn there).
    struct first_item_mark {
        std::vector<unsigned> pixels;
        int ink = 0;
    };
    static first_item_mark mark_before_first_item(const shown_menu& m) {
        const screen_rect& r = m.rect;
        std::map<unsigned, int> colours;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                ++colours[m.shot.at(x, y)];
        const unsigned ground =
            std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        const auto text = [](unsigned c) {
            return std::max({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) < 0xC0;
        };
        // The lines of item text (greyed or not), top to bottom, and where the texts begin.
        std::vector<std::pair<int, int>> lines;
        int text_left = r.x + r.width;
        for (int y = r.y + 1; y < r.y + r.height - 1; ++y) {
            int left = -1;
            for (int x = r.x + 2; x < r.x + r.width - 2 && left < 0; ++x)
                if (text(m.shot.at(x, y))) left = x;
            if (left < 0) continue;
            if (lines.empty() || y > lines.back().second + 2)
                lines.emplace_back(y, y);
            else
                lines.back().second = y;
            if (lines.size() > 1) text_left = std::min(text_left, left);
        }
        first_item_mark mark;
        if (lines.size() < 2) return mark;
        const int top = std::max(r.y + 1, lines[0].first - 4);
        const int bottom = std::min(lines[1].first - 3, lines[0].second + 4);
        for (int y = top; y <= bottom; ++y)
            for (int x = r.x + 2; x < text_left - 2; ++x) {
                const unsigned c = m.shot.at(x, y);
                mark.pixels.push_back(c);
                const auto apart = [&](int shift) {
                    return std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                    static_cast<int>((ground >> shift) & 0xFF));
                };
                mark.ink += std::max({apart(16), apart(8), apart(0)}) > 48;
            }
        return mark;
    }
    // Opens the File menu, with Ctrl held or not, and looks left of its first item.
    std::optional<first_item_mark> file_menu_mark(Window frame, bool ctrl, const std::string& picture) {
        const auto m = show_file_menu(frame, ctrl, picture);
        if (!m) return std::nullopt;
        return mark_before_first_item(*m);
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
    const int help_before = enabled_text_in_help_menu(*frame, "help_menu");
    EXPECT_GT(help_before, 50) << "the Help menu's items are enabled outside kiosk mode";
    // Export Settings shows no check box; the kiosk switch that Ctrl makes of it shows one, empty.
    const auto export_mark = file_menu_mark(*frame, false, "file_menu_export");
    const auto switch_off = file_menu_mark(*frame, true, "file_menu_kiosk_switch_off");
    ASSERT_TRUE(export_mark && switch_off) << "the File menu did not open";
    EXPECT_EQ(export_mark->ink, 0) << "a check box beside Export Settings";
    EXPECT_GT(switch_off->ink, 10) << "no check box beside Kiosk Mode";
    ASSERT_TRUE(choose_kiosk_switch(*frame, "kiosk mode on"));
    // Every item of the File menu is greyed.
    EXPECT_EQ(enabled_text_in_file_menu(*frame, "kiosk_file_menu"), 0);
    // The help pages are greyed: of the four items, the version check and About stay.
    const int help_in_kiosk = enabled_text_in_help_menu(*frame, "kiosk_help_menu");
    EXPECT_GT(help_in_kiosk, 20) << "About and the version check stay";
    EXPECT_LT(help_in_kiosk, help_before * 3 / 4) << "the help pages are not greyed";
    // The switch shows kiosk mode on: its box is ticked.
    const auto switch_on = file_menu_mark(*frame, true, "file_menu_kiosk_switch_on");
    ASSERT_TRUE(switch_on) << "the File menu did not open";
    int ticked = 0;
    for (std::size_t i = 0; i < switch_on->pixels.size() && i < switch_off->pixels.size(); ++i)
        ticked += switch_on->pixels[i] != switch_off->pixels[i];
    EXPECT_GT(ticked, 10) << "Kiosk Mode shows the same box on as off";
    EXPECT_EQ(switch_on->pixels.size(), switch_off->pixels.size());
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

    // The screen still shows the globe, turning by itself.
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2 + 10;
    screenshot shown;
    ASSERT_TRUE(wait_until(
        [&] {
            shown = grab_screen(d);
            return globe_at(shown, cx, cy);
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
