// The program as a screen saver in an X server of its own: the full screen of the s switch and its grace
// time, the client message that switches a running application, the preview and the host's window it draws
// in, the settings dialog, and the real xscreensaver daemon running the shipped hack entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* main_title = "Mirovanta";
// The program with its globe is slow in a sanitizer build on a busy machine: what waits on the globe's work
// gets a generous limit.
constexpr auto slow = std::chrono::seconds(180);
// A colour nothing of the program draws: what of it is left shows where the program did not draw.
constexpr unsigned host_colour = 0xFF00FF;

std::string hex_id(Window w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(w));
    return text;
}

// A window of the test standing in for a screen-saver host or a preview area.
Window make_host(Display* d, const screen_rect& r) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                                         static_cast<unsigned>(r.height), 0, 0, host_colour);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

struct region_look {
    double host_colour_share = 0;  // of the host's own colour
    double dark_share = 0;         // near black
    double lit_share = 0;          // neither: the globe, the picture
    double bluish_share = 0;       // blue clearly above red: ocean, by day or night
};

region_look look_at(const screenshot& s, const screen_rect& r) {
    region_look look;
    const double n = static_cast<double>(r.width) * r.height;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const unsigned p = s.at(x, y);
            const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            if (p == host_colour)
                look.host_colour_share += 1 / n;
            else if (red + green + blue < 40)
                look.dark_share += 1 / n;
            else
                look.lit_share += 1 / n;
            // The ocean on the night side, which the clock may turn towards the fixed camera, is a dark
            // blue: blue well above red rather than bright.
            if (blue > 30 && blue > 2 * red + 10) look.bluish_share += 1 / n;
        }
    return look;
}

class screen_saver_gui_test : public app_fixture {
  protected:
    // The globe shows in the region: all of it drawn over, lit land and ocean in it.
    bool globe_shows(const screen_rect& r) {
        const region_look look = look_at(grab_screen(x_.display()), r);
        return look.host_colour_share < 0.01 && look.lit_share > 0.1 && look.bluish_share > 0.02;
    }
};

TEST_F(screen_saver_gui_test, window_ids_that_name_no_window_end_with_a_message_and_status_2) {
    const Pixmap pixmap = XCreatePixmap(x_.display(), DefaultRootWindow(x_.display()), 8, 8, 24);
    XSync(x_.display(), False);
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    };
    const row rows[] = {
        {{"-p", "1234"}, {}, "no window 0x4d2"},
        {{"-window-id", "0x1fffff0"}, {}, "no window 0x1fffff0"},
        {{"--window-id", hex_id(pixmap)}, {}, "no window"},
        {{"-window-id", "nonsense"}, {}, "not a window id: nonsense"},
        {{"-window-id"}, {}, "needs a window id"},
        {{"-root"}, {"XSCREENSAVER_WINDOW=0x"}, "XSCREENSAVER_WINDOW is not a window id"},
        {{"--root"}, {"XSCREENSAVER_WINDOW=0x1fffff0"}, "no window 0x1fffff0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + (r.args.size() > 1 ? r.args[1] : std::string()));
        app_process app(x_, home_, r.args, {}, r.env);
        EXPECT_EQ(app.wait_exit(), 2) << app.output();
        EXPECT_NE(app.output().find(r.message), std::string::npos) << app.output();
        // Nothing was started: no database, no window.
        EXPECT_FALSE(fs::exists(home_.database()));
        EXPECT_TRUE(find_windows(x_.display(), main_title).empty());
    }
    XFreePixmap(x_.display(), pixmap);
}

TEST_F(screen_saver_gui_test, preview_draws_its_picture_in_the_given_window_and_ends_when_the_window_goes) {
    Display* d = x_.display();
    const screen_rect area{100, 80, 320, 240};
    const Window host = make_host(d, area);
    app_process app(x_, home_, {"-p", std::to_string(host)});
    // The picture sits centred on black; no pixel of the host's own colour is left.
    const screen_rect corner{area.x, area.y, 8, 8};
    const screen_rect middle{area.x + area.width / 2 - 8, area.y + area.height / 2 - 8, 16, 16};
    const bool drawn = wait_until([&] {
        const screenshot s = grab_screen(d);
        return look_at(s, area).host_colour_share == 0 && look_at(s, corner).dark_share == 1 &&
               look_at(s, middle).lit_share > 0.5;
    });
    grab_screen(d).save_png(shot_path("screen_saver_preview"));
    ASSERT_TRUE(drawn) << app.output();
    // Mode 2 opens no log and no database, even with a database place at hand.
    EXPECT_FALSE(fs::exists(home_.database()));
    EXPECT_TRUE(app.running());

    XDestroyWindow(d, host);
    XSync(d, False);
    EXPECT_EQ(app.wait_exit(), 0) << app.output();
    EXPECT_EQ(app.output().find("X Window System error"), std::string::npos) << app.output();
}

TEST_F(screen_saver_gui_test,
       hosted_window_gets_the_turning_globe_and_sigterm_ends_it_without_storing_the_camera) {
    Display* d = x_.display();
    const screen_rect area{60, 40, 640, 480};
    const Window host = make_host(d, area);
    const std::vector<std::string> camera{"camera_fl", "camera_phi", "camera_theta", "auto_rotation_delta"};
    // A first run leaves the first-run settings stored; the second is the one whose camera turns.
    std::map<std::string, double> stored_before;
    std::unique_ptr<app_process> app;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            stored_before = stored_settings(home_.database(), camera);
            ASSERT_EQ(stored_before.size(), camera.size());
        }
        app = start_logging({"-window-id", hex_id(host)});
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow))
            << read_file(home_.log());
        if (run == 1) break;
        app->signal(SIGTERM);
        ASSERT_EQ(app->wait_exit(slow), 0) << app->output();
    }

    ASSERT_TRUE(wait_until([&] { return globe_shows(area); }, slow)) << read_file(home_.log());
    // The globe turns: the region keeps changing, and keeps showing the globe.
    const screenshot first = grab_screen(d);
    first.save_png(shot_path("screen_saver_hosted"));
    EXPECT_TRUE(wait_until([&] { return changed_pixels(first, grab_screen(d), area) > 1000; }, slow));
    EXPECT_TRUE(globe_shows(area));
    // No splash window and no window of its own beside the host's.
    EXPECT_TRUE(find_windows(d, main_title).empty());

    const auto sent = std::chrono::steady_clock::now();
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    RecordProperty("sigterm_to_exit_ms", static_cast<int>(took.count()));
    std::printf("SIGTERM to exit: %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_TRUE(log_has(home_, "terminated by the host"));
    EXPECT_TRUE(log_has(home_, "shutdown complete"));
    EXPECT_EQ(stored_settings(home_.database(), camera), stored_before);
    XDestroyWindow(d, host);
}

TEST_F(screen_saver_gui_test, hosted_window_destroyed_by_its_host_ends_the_program_cleanly) {
    Display* d = x_.display();
    const screen_rect area{0, 0, 400, 300};
    const Window host = make_host(d, area);
    auto app = start_logging({"-window-id", std::to_string(host)});
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow)) << read_file(home_.log());
    XDestroyWindow(d, host);
    XSync(d, False);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    EXPECT_EQ(app->output().find("X Window System error"), std::string::npos) << app->output();
    EXPECT_TRUE(log_has(home_, "the host's window is gone"));
    EXPECT_TRUE(log_has(home_, "shutdown complete"));
}

TEST_F(screen_saver_gui_test, s_switch_ignores_input_for_5_seconds_and_a_motion_that_does_not_move) {
    Display* d = x_.display();
    std::unique_ptr<app_process> app;
    std::optional<Window> frame;
    std::chrono::steady_clock::time_point began;
    const auto start = [&] {
        move_pointer(d, 300, 300);
        // Core pointer events, so that the test can send one that moves nothing.
        app = start_logging({"/s"}, {"GDK_CORE_DEVICE_EVENTS=1"});
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "ProcessShellCommand()"); }));
        began = std::chrono::steady_clock::now();
        frame = wait_window(d, main_title);
        ASSERT_TRUE(frame) << app->output();
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow))
            << read_file(home_.log());
    };
    const auto wait_past_grace = [&] {
        ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - began > 6s; }, 10s));
    };
    ASSERT_NO_FATAL_FAILURE(start());

    // Within the grace time a key, a button and a real move do nothing. A start-up slower than that (a
    // sanitizer build under load) gets no early input: input after the grace time rightly ends the screen
    // saver.
    const bool in_time = std::chrono::steady_clock::now() - began < 3s;
    if (in_time) {
        tap_key(d, "space");
        press_button(d, 1, true);
        press_button(d, 1, false);
        move_pointer(d, 340, 320);
        // Back to where the full screen began: the position later motion is measured against.
        move_pointer(d, 300, 300);
    }
    // The grace time counts from the whole second before the start line, so it ends no sooner than about four
    // seconds after the test saw that line. The input is proven early only when the program has handled it,
    // which its answer to a ping after it shows, well before then.
    const bool early =
        in_time && ping_window(d, *frame, slow) && std::chrono::steady_clock::now() - began < 3500ms;
    ASSERT_NO_FATAL_FAILURE(wait_past_grace());
    if (early) {
        ASSERT_TRUE(app->running()) << read_file(home_.log());
        EXPECT_FALSE(log_has(home_, "Exiting ScreenSaver")) << read_file(home_.log());
    } else {
        std::printf("the start-up outlasted the grace time; the early input was not checked\n");
        // Input the program handled only after the grace time may have ended it: start it again for the rest.
        if (!app->running()) {
            EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
            fs::remove(home_.log());
            ASSERT_NO_FATAL_FAILURE(start());
            ASSERT_NO_FATAL_FAILURE(wait_past_grace());
        }
        ASSERT_TRUE(app->running()) << read_file(home_.log());
    }

    // The full screen covers the screen once the toolkit is done placing it (looked at past the grace time,
    // which the wait for a still window would take up).
    EXPECT_EQ(wait_window_settled(d, *frame), std::optional<screen_rect>(screen_area(d)));

    // After it, a motion message at the saved cursor place does not end it; the key after it does.
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.window = *frame;
    motion.xmotion.root = DefaultRootWindow(d);
    motion.xmotion.x = motion.xmotion.x_root = 300;
    motion.xmotion.y = motion.xmotion.y_root = 300;
    motion.xmotion.same_screen = True;
    XSendEvent(d, *frame, True, PointerMotionMask, &motion);
    XSync(d, False);
    tap_key(d, "space");
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    const std::string log = read_file(home_.log());
    EXPECT_NE(log.find("Exiting ScreenSaver\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exiting ScreenSaver (Mousemove)"), std::string::npos) << log;
}

using screen_saver_placement_test = under_window_manager<screen_saver_gui_test>;
INSTANTIATE_TEST_SUITE_P(placement, screen_saver_placement_test, testing::Values(false, true),
                         window_manager_name);

TEST_P(screen_saver_placement_test,
       client_message_switches_a_running_application_to_full_screen_and_input_back) {
    Display* d = x_.display();
    auto app = start_logging();
    const auto agreement = wait_window(d, "Mirovanta License", slow);
    ASSERT_TRUE(agreement) << app->output();
    // Return once the agreement has the keyboard: a busy window manager gives it late, and a key before
    // then is lost.
    wait_until([&] { return has_input_focus(d, *agreement); }, std::chrono::seconds(30));
    tap_key(d, "Return");
    const auto frame = wait_window(d, main_title, slow);
    ASSERT_TRUE(frame) << app->output() << describe_window(d, *agreement);
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow)) << read_file(home_.log());
    const screen_rect windowed{50, 40, 700, 500};
    // Moved as a user moves it; asked again while the window manager may still be placing the new window.
    auto asked = std::chrono::steady_clock::now() - 1h;
    ASSERT_TRUE(wait_until([&] {
        if (window_rect(d, *frame) == windowed) return true;
        if (std::chrono::steady_clock::now() - asked > 3s) {
            move_resize_window(d, *frame, windowed);
            asked = std::chrono::steady_clock::now();
        }
        return false;
    })) << describe(window_rect(d, *frame));
    move_pointer(d, 200, 200);

    app_process sender(x_, home_, {"--screen-save"});
    EXPECT_EQ(sender.wait_exit(), 0) << sender.output();
    const screenshot screen = grab_screen(d);
    const screen_rect whole{0, 0, screen.width, screen.height};
    ASSERT_TRUE(wait_until([&] { return window_rect(d, *frame) == whole; }, slow))
        << describe(window_rect(d, *frame)) << "\n"
        << read_file(home_.log());
    ASSERT_TRUE(log_has(home_, "screen save message"));
    const auto began = std::chrono::steady_clock::now();
    tap_key(d, "space");      // within the grace time: ignored
    close_window(d, *frame);  // the window manager's close is swallowed while the full screen is on
    ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - began > 6s; }, 10s));
    EXPECT_EQ(window_rect(d, *frame), whole);

    // One pixel of movement after the grace time puts the window back where it was.
    move_pointer(d, 201, 200);
    EXPECT_TRUE(wait_until([&] { return window_rect(d, *frame) == windowed; }, slow))
        << read_file(home_.log());
    EXPECT_TRUE(log_has(home_, "Exiting ScreenSaver (Mousemove)"));
    EXPECT_TRUE(app->running());

    close_window(d, *frame);
    EXPECT_EQ(app->wait_exit(slow), 0) << app->output();
    EXPECT_EQ(stored_main_window(home_.database()), windowed);
}

TEST_F(screen_saver_gui_test, settings_dialog_stores_all_four_on_ok_none_on_cancel_and_the_saver_follows) {
    Display* d = x_.display();
    const std::vector<std::string> keys{"screen_saver_weather", "screen_saver_clouds", "screen_saver_quakes",
                                        "screen_saver_rotating"};
    const auto find_dialog = [&] {
        std::optional<Window> w;
        wait_until([&] {
            for (const char* title : {"Mirovanta Settings", "Settings"})
                if (auto all = find_windows(d, title); !all.empty()) w = all.front();
            return w.has_value();
        });
        return w;
    };
    // Clicks at the template's places, in dialog units of a 220 x 70 client area.
    const auto click = [&](Window dialog, int du_x, int du_y) {
        const screen_rect r = window_rect(d, dialog);
        move_pointer(d, r.x + du_x * r.width / 220, r.y + du_y * r.height / 70);
        press_button(d, 1, true);
        press_button(d, 1, false);
    };
    const auto toggle_weather_quakes_rotation = [&](Window dialog) {
        for (int y : {5, 31, 44})
            click(dialog, 14, y + 5);
    };
    {
        app_process app(x_, home_, {"/c"});
        const auto dialog = find_dialog();
        ASSERT_TRUE(dialog) << app.output();
        const auto before = stored_settings(home_.database(), keys);
        // The first-run values are stored when the settings are first loaded.
        const std::map<std::string, double> first_run{{"screen_saver_weather", 0},
                                                      {"screen_saver_clouds", 0},
                                                      {"screen_saver_quakes", 0},
                                                      {"screen_saver_rotating", 1}};
        EXPECT_EQ(before, first_run);
        EXPECT_EQ(window_icon_widths(d, *dialog), std::vector<int>{32}) << "the program's large icon";
        toggle_weather_quakes_rotation(*dialog);
        click(*dialog, 185, 30);  // Cancel
        EXPECT_EQ(app.wait_exit(), 0) << app.output();
        EXPECT_EQ(stored_settings(home_.database(), keys), before);
    }
    {
        app_process app(x_, home_, {"/c"});
        const auto dialog = find_dialog();
        ASSERT_TRUE(dialog) << app.output();
        toggle_weather_quakes_rotation(*dialog);
        click(*dialog, 185, 12);  // OK
        EXPECT_EQ(app.wait_exit(), 0) << app.output();
        const std::map<std::string, double> expected{{"screen_saver_weather", 1},
                                                     {"screen_saver_clouds", 0},
                                                     {"screen_saver_quakes", 1},
                                                     {"screen_saver_rotating", 0}};
        EXPECT_EQ(stored_settings(home_.database(), keys), expected);
    }
    // The screen saver then loads the earthquakes and the weather, and no cloud or storm layer.
    auto saver = start_logging({"/s"});
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow)) << read_file(home_.log());
    const bool shows = wait_until([&] { return globe_shows({0, 0, 1280, 1024}); }, slow);
    grab_screen(d).save_png(shot_path("screen_saver_full_screen"));
    {
        const region_look look = look_at(grab_screen(d), {0, 0, 1280, 1024});
        ASSERT_TRUE(shows) << "host colour " << look.host_colour_share << ", lit " << look.lit_share
                           << ", bluish " << look.bluish_share << "\n"
                           << read_file(home_.log());
    }
    saver->signal(SIGTERM);
    EXPECT_EQ(saver->wait_exit(slow), 0) << saver->output();
    const std::string log = read_file(home_.log());
    EXPECT_NE(log.find("Loading Earthquakes..."), std::string::npos) << log;
    EXPECT_NE(log.find("Loading Weather..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading Clouds..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading Storms..."), std::string::npos) << log;
}

}  // namespace

namespace {

// The test's own descendants running the program's executable: a copy that runs beside the tests (another
// test, the user's own) is not the test's to count.
std::vector<int> program_processes() {
    const auto parent_of = [](int pid) {
        // The fourth field of the stat line, after the command name in parentheses (which may hold blanks).
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        int state_parent = 0;
        char state = 0;
        if (close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &state_parent) != 2)
            return 0;
        return state_parent;
    };
    const auto descends_from_test = [&](int pid) {
        for (int p = parent_of(pid); p > 1; p = parent_of(p))
            if (p == getpid()) return true;
        return false;
    };
    std::vector<int> pids;
    const fs::path program = fs::canonical(MIROVANTA_EXECUTABLE);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe == program && descends_from_test(std::stoi(name))) pids.push_back(std::stoi(name));
    }
    return pids;
}

// The daemon refuses to run screen savers as the superuser: under root the test runs it as nobody.
std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
    if (getuid() != 0) return argv;
    // The clock's preload keeps a state for the processes it starts that only its own user may open: the
    // command gets the preload after the switch, with a state of its own.
    argv.insert(argv.begin(),
                {"env", "-u", "LD_PRELOAD", "-u", "FAKETIME_SHARED", "setpriv", "--reuid=65534",
                 "--regid=65534", "--clear-groups", "env", std::string("LD_PRELOAD=") + faketime_library});
    return argv;
}

void hand_over(const fs::path& root) {
    if (getuid() != 0) return;
    chown(root.c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        chown(entry.path().c_str(), 65534, 65534);
}

}  // namespace

TEST_F(screen_saver_gui_test, xscreensaver_runs_the_shipped_hack_entry_and_its_deactivation_ends_it_cleanly) {
    Display* d = x_.display();
    // The daemon's configuration: the shipped entry is its only screen saver, shown at once.
    const std::string entry = read_file(std::string(MIROVANTA_SOURCE_DIR) + "/xscreensaver/programs-entry");
    ASSERT_NE(entry.find("mirovanta"), std::string::npos);
    std::ofstream(home_.root() + "/home/.xscreensaver")
        << "timeout: 0:30:00\nlock: False\nmode: one\nselected: 0\nfade: False\nunfade: False\n"
        << "splash: False\ndpmsEnabled: False\nprograms: \\\n"
        << entry << "\n";
    hand_over(home_.root());
    const std::string path =
        fs::path(MIROVANTA_EXECUTABLE).parent_path().string() + ":" + std::string(std::getenv("PATH"));

    // A hack whose starting shell ends before it is handed to this process, so it stays among the test's own.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The hack logs (C held from its start), so its clean end can be read; no key repeats that the daemon
    // would take for the user's return.
    XAutoRepeatOff(d);
    press_key(d, "c", true);
    auto daemon = app_process::other(x_, home_, as_unprivileged({"xscreensaver", "-no-splash", "-verbose"}),
                                     {"PATH=" + path});
    ASSERT_TRUE(wait_until([&] {
        auto activate = app_process::other(x_, home_, {"xscreensaver-command", "-activate"});
        return activate->wait_exit() == 0 || !daemon->running();
    })) << daemon->output();
    ASSERT_TRUE(daemon->running()) << daemon->output();
    const bool started = wait_until([&] { return log_has(home_, "first frame"); }, slow);
    ASSERT_TRUE(started) << daemon->output() << read_file(home_.log());
    ASSERT_EQ(program_processes().size(), 1u);
    const screenshot first = grab_screen(d);
    const screen_rect middle{first.width / 4, first.height / 4, first.width / 2, first.height / 2};
    EXPECT_TRUE(wait_until([&] { return globe_shows(middle); }, slow)) << read_file(home_.log());

    grab_screen(d).save_png(shot_path("screen_saver_xscreensaver"));

    auto deactivate = app_process::other(x_, home_, {"xscreensaver-command", "-deactivate"});
    EXPECT_EQ(deactivate->wait_exit(), 0) << deactivate->output();
    EXPECT_TRUE(wait_until([&] { return program_processes().empty(); }, slow));
    // The daemon takes its window away and sends the end signal; whichever the program meets first ends it.
    EXPECT_TRUE(log_has(home_, "terminated by the host") ||
                log_has(home_, "the host's window is gone; ending"))
        << read_file(home_.log());
    EXPECT_TRUE(log_has(home_, "shutdown complete")) << read_file(home_.log());
    press_key(d, "c", false);
    XAutoRepeatOn(d);

    auto quit = app_process::other(x_, home_, {"xscreensaver-command", "-exit"});
    quit->wait_exit();
    daemon->signal(SIGTERM);
    EXPECT_TRUE(daemon->wait_exit().has_value());
}
