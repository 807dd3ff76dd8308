// The tour of the windows of the program's start, in the real program under a window manager on a
// 1280 x 800 screen: the licence agreement of the first start, the splash window while the start-up works,
// the notice that ends a first start without a server, and the screen-saver settings of the c switch. Each
// is checked as a user meets it and kept as a screenshot in build/tour.
#include <gtest/gtest.h>

#include "tour_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

class tour_start : public tour_fixture {};

TEST_F(tour_start, the_agreement_the_splash_the_notices_and_the_screen_saver_settings) {
    Display* d = display();
    begin_area("1 start-up windows");

    // A first start: the agreement, then the splash while the earth data come slowly.
    {
        server_.set_fault(sample::fault::stalled_body, "mirovanta_ndata", 1);
        app_process app(x_, home_);
        const auto agreement = wait_window(d, "Mirovanta License", 120s);
        ASSERT_TRUE(agreement) << app.output();
        visit_window("Licence agreement", *agreement, kind::modal);
        tap_key(d, "Return");
        std::optional<Window> splash;
        wait_until(
            [&] {
                splash = find_splash_window(d);
                return splash.has_value() || !app.running();
            },
            120s);
        EXPECT_TRUE(splash) << "no splash window while the start-up waits for the server";
        if (splash) visit_window("Splash window", *splash, kind::unmanaged, false);
        server_.release_stalled();
        // A visit longer than the download's low-speed rule allows (a loaded machine) cuts the stalled body:
        // the start then says it goes on without the earth data, and the notice is answered.
        wait_until(
            [&] {
                if (!find_windows(d, "Mirovanta").empty() || !app.running()) return true;
                const auto splash_now = find_splash_window(d);
                for (Window w : managed_windows(d))
                    if (window_title(d, w).empty() && (!splash_now || w != *splash_now)) tap_key(d, "Return");
                return false;
            },
            180s);
        const auto frame = wait_window(d, "Mirovanta", 60s);
        EXPECT_TRUE(frame) << app.output();
        if (frame) close_window(d, *frame);
        EXPECT_TRUE(app.wait_exit(120s).has_value());
    }

    // A first start whose server refuses the log-in: the notice that ends the start.
    {
        temp_home refused;
        refused.point_at_server(server_.base_url());
        server_.set_fault(sample::fault::not_found, "nlogin");
        app_process app(x_, refused);
        const auto agreement = wait_window(d, "Mirovanta License", 120s);
        ASSERT_TRUE(agreement) << app.output();
        tap_key(d, "Return");
        // A new window that is not the splash (a little larger than its 480 x 300 picture).
        std::optional<Window> notice;
        wait_until(
            [&] {
                for (Window w : managed_windows(d)) {
                    XWindowAttributes attrs{};
                    if (w != *agreement && XGetWindowAttributes(d, w, &attrs) &&
                        attrs.map_state == IsViewable &&
                        !(attrs.width >= 480 && attrs.height >= 300 && attrs.width < 520 &&
                          attrs.height < 360))
                        notice = w;
                }
                return notice.has_value() || !app.running();
            },
            120s);
        EXPECT_TRUE(notice) << "no notice of the failed connection\n" << app.output();
        if (notice) {
            visit_window("Notice of a first start without a server", *notice, kind::modal, false);
            tap_key(d, "Return");
        }
        EXPECT_TRUE(app.wait_exit(60s).has_value()) << "the program did not end after the notice";
        server_.clear_faults();
    }

    // The screen-saver settings of the c switch.
    {
        app_process app(x_, home_, {"-c"});
        const auto settings = wait_new_window(d, {}, 180s);
        ASSERT_TRUE(settings) << "no screen-saver settings\n" << app.output();
        visit_window("Screen-saver settings", *settings, kind::modal);
        EXPECT_TRUE(dismiss(*settings));
        EXPECT_TRUE(app.wait_exit(60s).has_value()) << "the settings did not end the program";
    }
}

}  // namespace
