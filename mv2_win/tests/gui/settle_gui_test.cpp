// The waits every screen test makes before it measures: a window is taken as placed only once the window
// manager and the toolkit are done with it, and the view only once the program drew a frame that fills it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "x_session.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

TEST(last_logged_frame, the_last_frame_line_of_the_log_names_the_view) {
    struct case_ {
        const char* log;
        bool found;
        int width, height, x, y;
    };
    const std::vector<case_> cases{
        {"showing main window\n", false, 0, 0, 0, 0},
        {"first frame 800x578 at 0,22\n", true, 800, 578, 0, 22},
        {"first frame 800x578 at 0,22\nview_interface::set_view_size()\nframe 1280x730 at 0,24\n", true, 1280,
         730, 0, 24},
        {"frame 640x480 at -3,7\nfirst frame line without a size\n", true, 640, 480, -3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const auto f = last_logged_frame(c.log);
        ASSERT_EQ(f.has_value(), c.found);
        if (!f) continue;
        EXPECT_EQ(f->width, c.width);
        EXPECT_EQ(f->height, c.height);
        EXPECT_EQ(f->x, c.x);
        EXPECT_EQ(f->y, c.y);
    }
}

// A window of the test's own that another client keeps resizing for a while after it is mapped, as a slow
// program and a window manager do.
class window_settle_test : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        if (GetParam()) {
            manager_ = std::make_unique<window_manager>(x_, home_);
            ASSERT_TRUE(manager_->ready()) << "the window manager did not take the screen over";
        }
    }
    void TearDown() override { manager_.reset(); }

    x_server x_{1024, 768};
    temp_home home_;
    std::unique_ptr<window_manager> manager_;
};

TEST_P(window_settle_test, a_window_resized_late_is_taken_at_its_last_size_and_framed) {
    Display* d = x_.display();
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 300, 200, 0, 0, 0);
    XStoreName(d, w, "settling");
    XMapWindow(d, w);
    XSync(d, False);
    // The resizes come from another connection, apart by less than the quiet time and more than a single
    // poll.
    std::thread resizer([&] {
        Display* other = XOpenDisplay(x_.name().c_str());
        for (int i = 1; i <= 4; ++i) {
            std::this_thread::sleep_for(200ms);
            XResizeWindow(other, w, static_cast<unsigned>(300 + 50 * i), static_cast<unsigned>(200 + 40 * i));
            XSync(other, False);
        }
        XCloseDisplay(other);
    });
    const auto settled = wait_window_settled(d, w, 60s);
    resizer.join();
    ASSERT_TRUE(settled) << describe_window(d, w) << ", window " << describe(window_rect(d, w))
                         << (frame_of(d, w) == w ? ", not framed" : ", framed")
                         << (has_property(d, w, "_NET_FRAME_EXTENTS") ? "" : ", no frame extents")
                         << (!manager_             ? ""
                             : manager_->running() ? ", manager running"
                                                   : ", manager ended: ")
                         << (manager_ ? manager_->output() : "");
    EXPECT_EQ(settled->width, 500);
    EXPECT_EQ(settled->height, 360);
    EXPECT_EQ(*settled, window_rect(d, w));
    if (GetParam()) {
        EXPECT_NE(frame_of(d, w), w) << "taken before the window manager framed it";
    }
    XDestroyWindow(d, w);
    XSync(d, False);
}

INSTANTIATE_TEST_SUITE_P(placement, window_settle_test, testing::Values(false, true), window_manager_name);

}  // namespace
