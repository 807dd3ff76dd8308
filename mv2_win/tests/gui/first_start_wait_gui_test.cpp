// A first start whose server hangs or trickles: the splash window keeps answering the window manager and
// shows its whole picture while the start-up waits, and closing it or Escape stops the log-in and ends the
// program in order with nothing of the first start stored.
#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.h"
#include "mv2_win/splash_window.h"
#include "platform/tests/inet_slow_server.h"

namespace {

using namespace gui_test;
using inet_test::pace;
using inet_test::slow_server;
using namespace std::chrono_literals;

constexpr const char* agreement_title = "Mirovanta License";

// The splash picture's size and where its lines lie, in the window's own coordinates.
const int picture_height = splash_picture::size.y;

bool bright(unsigned rgb) {
    return ((rgb >> 16) & 0xFF) > 180 && ((rgb >> 8) & 0xFF) > 180 && (rgb & 0xFF) > 180;
}

// How many bright (text) pixels the area of the window holds.
int bright_pixels(const screenshot& s, const screen_rect& window, const screen_rect& area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            n += bright(s.at(window.x + x, window.y + y)) ? 1 : 0;
    return n;
}

class first_start_wait_gui_test : public app_fixture {
  protected:
    // The program talks to the stalling server in place of the sample server.
    void point_at(const slow_server& server) {
        std::ofstream(home_.config() + "/Corvane/registry.ini", std::ios::trunc);
        home_.point_at_server(server.base_url());
    }
};

TEST_F(first_start_wait_gui_test,
       the_splash_answers_and_paints_while_the_server_stalls_and_closing_it_ends_the_start) {
    struct row {
        const char* name;
        pace kind;
        bool escape;  // else the close box
    };
    for (const row& r :
         {row{"hang, Escape", pace::silent, true}, row{"trickle, close", pace::trickle, false}}) {
        SCOPED_TRACE(r.name);
        slow_server server(r.kind);
        ASSERT_TRUE(server.ok());
        point_at(server);
        std::filesystem::remove(home_.log());
        auto app = start_logging();
        ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
        tap_key(x_.display(), "Return");
        // The log-in has reached the server: the start-up waits on it from here on.
        ASSERT_TRUE(wait_until([&] { return server.requests() > 0 || !app->running(); }, 120s))
            << read_file(home_.log());
        ASSERT_TRUE(log_has(home_, "Connecting to Server..."));
        std::optional<Window> splash;
        ASSERT_TRUE(wait_until([&] { return (splash = find_splash_window(x_.display())).has_value(); }))
            << "no splash window";

        // Pinged back to back for three seconds of the wait, it answers every ping.
        const auto pinged_from = std::chrono::steady_clock::now();
        int pings = 0;
        while (std::chrono::steady_clock::now() - pinged_from < 3s) {
            ASSERT_TRUE(ping_window(x_.display(), *splash, 10s)) << "ping " << pings << " went unanswered";
            ++pings;
        }

        // Its whole picture is there: the globe in the middle, the version line and the status line below.
        const screen_rect w = window_rect(x_.display(), *splash);
        screenshot shot;
        const bool painted = wait_until([&] {
            shot = grab_screen(x_.display());
            // A point of the globe's sea, on its day side.
            const wxPoint sea = splash_picture::globe_centre + wxPoint(-40, 30);
            const unsigned globe = shot.at(w.x + sea.x, w.y + sea.y);
            return (globe & 0xFF) > 100 && bright_pixels(shot, w, {2, picture_height - 30, 120, 24}) > 10 &&
                   bright_pixels(shot, w, {2, picture_height - 6, 200, 20}) > 10;
        });
        shot.save_png(
            shot_path(std::string("first_start_wait_") + (r.kind == pace::silent ? "hang" : "trickle")));
        EXPECT_TRUE(painted) << "the splash's picture, version or status line is missing";

        if (r.escape) {
            // The keyboard follows the pointer here (no window manager): the user points at the splash.
            move_pointer(x_.display(), 0, 0);
            move_pointer(x_.display(), w.x + w.width / 2, w.y + w.height / 2);
            tap_key(x_.display(), "Escape");
        } else
            close_window(x_.display(), *splash);
        const auto status = app->wait_exit(60s);
        ASSERT_TRUE(status) << "the program did not end\n" << read_file(home_.log()) << app->output();
        EXPECT_EQ(*status, 1) << app->output();
        EXPECT_TRUE(log_has(home_, "start-up cancelled")) << read_file(home_.log());
        // Its log-in was stopped, not left hanging on a thread: the program took itself down in order.
        EXPECT_TRUE(log_has(home_, "shutdown complete")) << read_file(home_.log());
        auto stored = stored_settings(home_.database(), {"init_time"});
        EXPECT_EQ(stored["init_time"], 0) << "the cancelled first start was stored as done";
        EXPECT_TRUE(find_windows(x_.display(), "Mirovanta").empty());
    }
}

}  // namespace
