// The real program in an X server of its own: first-run agreement, main window, its place kept between
// runs, the start-up's log lines in order, and the exit status.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* agreement_title = "Mirovanta License";
constexpr const char* main_title = "Mirovanta";

class app_gui_test : public app_fixture {
  protected:
    // The globe fills the view's centre; a drag turns it; one wheel notch away from the user zooms in.
    void check_globe(Window frame) {
        ASSERT_TRUE(settled_view(frame));
        const screen_rect r = window_rect(x_.display(), frame);
        // The view fills the frame below its menu bar.
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2 + 10;
        screenshot shot;
        // Waits here are long: an unoptimised sanitizer build on a loaded machine draws a frame in seconds.
        ASSERT_TRUE(wait_until(
            [&] {
                shot = grab_screen(x_.display());
                return globe_at(shot, cx, cy);
            },
            120s))
            << "the view's centre stays dark";
        shot.save_png(shot_path("app_globe"));
        // Untouched, the globe turns by itself: the animation timer keeps drawing it.
        EXPECT_TRUE(
            wait_until([&] { return changed_pixels(shot, grab_screen(x_.display()), r) > 2000; }, 120s))
            << "the globe does not turn by itself";

        // A press held still and let go stops the turning globe, so what changes next is the drag's doing.
        move_pointer(x_.display(), cx, cy);
        press_button(x_.display(), 1, true);
        press_button(x_.display(), 1, false);
        const screenshot before = still_screen();
        ASSERT_TRUE(globe_at(before, cx, cy)) << "the globe left the view's centre";

        // The drag starts with the second press of a double click: the globe takes it as a press all the
        // same.
        press_button(x_.display(), 1, true);
        press_button(x_.display(), 1, false);
        press_button(x_.display(), 1, true);
        for (int step = 1; step <= 12; ++step)
            move_pointer(x_.display(), cx - step * 6, cy - step * 2);
        // Held still until the view rests, the drag leaves no speed behind when it is let go.
        still_screen();
        press_button(x_.display(), 1, false);
        // The pointer goes up out of the measured row: a city it rests on shows its label there.
        move_pointer(x_.display(), cx, r.y + 80);
        const screenshot dragged = still_screen();
        dragged.save_png(shot_path("app_globe_dragged"));
        // The ocean under the centre is one colour: the turn shows over the whole disc.
        const int changed = changed_pixels(before, dragged, r);
        EXPECT_GT(changed, 20000) << "the drag did not turn the globe";

        // The view below the menu bar, clear of the tool bar and the hints panel's corner.
        const screen_rect view{r.x + 120, r.y + 40, r.width - 240, r.height - 160};
        const int area_before = globe_area(dragged, view);
        ASSERT_GT(area_before, view.width * view.height / 100) << "no globe to measure";
        ASSERT_LT(area_before, view.width * view.height * 3 / 5)
            << "the disc must fit the view to show a zoom";
        press_button(x_.display(), 4, true);
        press_button(x_.display(), 4, false);
        screenshot zoomed;
        EXPECT_TRUE(wait_until(
            [&] {
                zoomed = grab_screen(x_.display());
                return globe_area(zoomed, view) > area_before + area_before / 50;
            },
            120s))
            << "one wheel notch did not zoom in: " << area_before << " -> " << globe_area(zoomed, view)
            << " globe pixels";
        zoomed.save_png(shot_path("app_globe_zoomed"));
    }
};

TEST_F(app_gui_test, declining_the_agreement_leaves_no_database_and_the_next_start_asks_again) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        app_process app(x_, home_);
        const auto dialog = wait_window(x_.display(), agreement_title);
        ASSERT_TRUE(dialog) << app.output();
        EXPECT_TRUE(std::filesystem::exists(home_.database()));
        tap_key(x_.display(), "Escape");
        EXPECT_EQ(app.wait_exit(), 1) << app.output();
        EXPECT_FALSE(std::filesystem::exists(home_.database()));
        EXPECT_TRUE(find_windows(x_.display(), main_title).empty());
    }
}

using app_placement_test = under_window_manager<app_gui_test>;
INSTANTIATE_TEST_SUITE_P(placement, app_placement_test, testing::Values(false, true), window_manager_name);

// A place kept on a larger screen comes back whole on this one: moved and shrunk onto it, its frame
// included.
TEST_P(app_placement_test,
       accepted_first_start_shows_the_window_its_place_is_kept_and_comes_back_on_the_screen) {
    const screen_rect moved{40, 30, 900, 640};
    {
        auto app = start_logging();
        ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
        tap_key(x_.display(), "Return");
        const auto frame = wait_window(x_.display(), main_title);
        ASSERT_TRUE(frame) << app->output();
        // The first frame is the engine's first full render, slow in an unoptimised sanitizer build.
        ASSERT_TRUE(
            wait_until([&] { return read_file(home_.log()).find("first frame") != std::string::npos; }, 180s))
            << read_file(home_.log());
        grab_screen(x_.display()).save_png(shot_path("app_first_start"));
        check_globe(*frame);
        EXPECT_EQ(window_icon_widths(x_.display(), *frame), std::vector<int>{16})
            << "the program's small icon";

        move_resize_window(x_.display(), *frame, moved);
        ASSERT_TRUE(wait_until([&] { return window_rect(x_.display(), *frame) == moved; }));
        // The view passes a settled size on to the engine: then the frame knows its new rectangle too.
        ASSERT_TRUE(wait_until([&] {
            return occurrences(read_file(home_.log()), "view_interface::set_view_size()") >= 2;
        })) << read_file(home_.log());
        // The program names the frame it drew at the new size: the view fills the window below its bar.
        const auto view = settled_view(*frame);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->x, moved.x);
        EXPECT_EQ(view->width, moved.width);
        EXPECT_EQ(view->y + view->height, moved.y + moved.height);
        close_window(x_.display(), *frame);
        EXPECT_EQ(app->wait_exit(), 0) << app->output();
    }
    const auto stored = stored_main_window(home_.database());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, moved);

    // The start-up's lines reach the log in the start-up's order.
    const std::string log = read_file(home_.log());
    std::size_t at = 0;
    for (const char* line :
         {"agreement accepted", "creating spash window", "initializing earth core",
          "Operating System:", "Initializing Database...", "Initializing Threads...", "Loading settings...",
          "Connecting to Server...", "ParseCommandLine()", "ProcessShellCommand()",
          "initializing view interface", "earthcore()", "Initializing Engine...", "earth::initialize()",
          "showing main window", "first frame", "main window closed", "shutdown complete"}) {
        const std::size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }

    app_process second(x_, home_);
    const auto frame = wait_window(x_.display(), main_title);
    ASSERT_TRUE(frame) << second.output();
    EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty());
    // A window manager places the window once it is mapped.
    EXPECT_TRUE(wait_until([&] { return window_rect(x_.display(), *frame) == moved; }, 30s))
        << describe(window_rect(x_.display(), *frame));
    close_window(x_.display(), *frame);
    EXPECT_EQ(second.wait_exit(), 0) << second.output();

    // Right of and below this 1280 x 1024 screen, and larger than it.
    ASSERT_TRUE(store_main_window(home_.database(), {1700, 1100, 1600, 1200}));
    app_process third(x_, home_);
    const auto placed = wait_window(x_.display(), main_title);
    ASSERT_TRUE(placed) << third.output();
    const screen_rect screen = screen_area(x_.display());
    EXPECT_TRUE(wait_until(
        [&] {
            const screen_rect f = frame_rect(x_.display(), *placed);
            return wholly_on_screen(x_.display(), *placed) && f.width > screen.width * 9 / 10 &&
                   f.height > screen.height * 9 / 10;
        },
        30s))
        << "frame " << describe(frame_rect(x_.display(), *placed)) << " on a screen of " << describe(screen);
    close_window(x_.display(), *placed);
    EXPECT_EQ(third.wait_exit(), 0) << third.output();
}

// A desktop session that ends (a logout, a shutdown) ends its programs with SIGTERM: the program ends as
// its close box ends it, keeping what the user set, here the window's place.
TEST_F(app_gui_test, the_end_of_the_session_ends_the_program_as_its_close_box_does) {
    auto app = start_logging();
    ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
    tap_key(x_.display(), "Return");
    const auto frame = wait_window(x_.display(), main_title);
    ASSERT_TRUE(frame) << app->output();
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, 180s)) << read_file(home_.log());
    const screen_rect moved{60, 50, 880, 620};
    move_resize_window(x_.display(), *frame, moved);
    ASSERT_TRUE(wait_until([&] { return window_rect(x_.display(), *frame) == moved; }));
    ASSERT_TRUE(wait_until([&] {
        return occurrences(read_file(home_.log()), "view_interface::set_view_size()") >= 2;
    })) << read_file(home_.log());

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
    EXPECT_TRUE(log_has(home_, "main window closed")) << read_file(home_.log());
    EXPECT_TRUE(log_has(home_, "shutdown complete")) << read_file(home_.log());
    const auto stored = stored_main_window(home_.database());
    ASSERT_TRUE(stored) << "no place was kept";
    EXPECT_EQ(*stored, moved);
}

TEST_F(app_gui_test, no_place_for_the_database_ends_with_the_message_and_status_1) {
    // The data folder can't be made (a file stands where it should be) and the current directory takes no
    // files, whoever runs the test.
    const std::string blocker = home_.root() + "/not-a-folder";
    std::ofstream(blocker) << "x";
    home_.set_data(blocker + "/data");
    app_process app(x_, home_, {}, "/proc");
    const auto box = wait_window(x_.display(), main_title);
    ASSERT_TRUE(box) << app.output();
    EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty());
    grab_screen(x_.display()).save_png(shot_path("app_no_database_place"));
    close_window(x_.display(), *box);
    EXPECT_EQ(app.wait_exit(), 1) << app.output();
}

TEST_F(app_gui_test, command_lines_that_end_at_once) {
    struct row {
        const char* arg;
        int status;
    };
    // Text that is not a switch ends silently with failure; the password change has nothing to do here and
    // ends cleanly; a preview without a window to draw in ends with the usage status.
    for (const row& r : {row{"st", 1}, row{"/a", 0}, row{"/a 1234", 0}, row{"/p 1234", 2}, row{"-p", 2}}) {
        SCOPED_TRACE(r.arg);
        app_process app(x_, home_, {r.arg});
        EXPECT_EQ(app.wait_exit(), r.status) << app.output();
        EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty());
        EXPECT_FALSE(std::filesystem::exists(home_.database()));
    }
}

}  // namespace
