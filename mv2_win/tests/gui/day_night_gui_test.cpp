// The real program's night side: from the first still frame of a start, the half of the globe turned away
// from the sun is darker by the darkness setting, and the tool bar's day-and-night button lifts the shading
// at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "engine/sun_position.h"
#include "foundation/julian.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* agreement_title = "Mirovanta License";
constexpr const char* main_title = "Mirovanta";
constexpr double pi = 3.14159265358979323846;
constexpr auto slow = 180s;

// The summed channels of the 9 x 9 pixels around the point.
long brightness(const screenshot& s, int x, int y) {
    long sum = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const unsigned p = s.at(x + dx, y + dy);
            sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
    return sum;
}

class day_night_gui_test : public app_fixture {
  protected:
    // The camera turned so that the dawn line runs through the view's centre: the night to its left (west),
    // the day to its right. The sun's place at this moment is the engine's own.
    void face_the_dawn_line() {
        const float3 night = sun_direction_at(julian_now());
        const double night_longitude = std::atan2(night.z, night.x) - pi;
        const double centre = night_longitude + pi / 2;
        // The rotation is minus the longitude at the view's centre.
        const double rotation = std::fmod(std::fmod(-centre, 2 * pi) + 2 * pi, 2 * pi);
        for (const auto& [id, value] : std::vector<std::pair<std::string, double>>{{"camera_theta", rotation},
                                                                                   {"camera_phi", 0},
                                                                                   {"camera_fl", 700},
                                                                                   {"auto_rotation_delta", 0},
                                                                                   {"show_notes", 0},
                                                                                   {"shadows", 1},
                                                                                   {"shadow_dark", 0.4}})
            ASSERT_TRUE(store_setting(home_.database(), id, value)) << id;
    }

    // A first start (the agreement taken) makes the database; it ends before the settings are written.
    void first_start() {
        auto app = start_logging();
        ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
        tap_key(x_.display(), "Return");
        const auto frame = wait_window(x_.display(), main_title);
        ASSERT_TRUE(frame) << app->output();
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow))
            << read_file(home_.log());
        close_window(x_.display(), *frame);
        ASSERT_EQ(app->wait_exit(), 0) << app->output();
    }
};

TEST_F(day_night_gui_test, the_first_frames_show_the_night_side_and_the_button_lifts_it_at_once) {
    first_start();
    face_the_dawn_line();

    auto app = start_logging();
    const auto frame = wait_window(x_.display(), main_title);
    ASSERT_TRUE(frame) << app->output();
    const auto view = settled_view(*frame);
    ASSERT_TRUE(view);
    const screen_rect r = window_rect(x_.display(), *frame);
    const screenshot shaded = still_screen();
    shaded.save_png(shot_path("day_night_shaded"));

    // The disc's centre is the view's; its radius reaches to the sunlit limb on the right.
    const int top = view->y;
    const int cx = r.x + r.width / 2, cy = (top + r.y + r.height) / 2;
    int limb = cx + 1;
    while (limb + 1 < r.x + r.width && lit(shaded.at(limb + 1, cy)))
        ++limb;
    const int radius = limb - cx;
    ASSERT_GT(radius, 40) << "the day side is not lit";
    const int night_x = cx - radius / 2, day_x = cx + radius / 2;

    // The day-and-night button: the first of the tool bar's second row, once the bar has its pictures.
    const int button_x = r.x + 5 + 13 + 11, button_y = top + 5 + 23 + 11;
    ASSERT_TRUE(wait_until([&] { return lit(grab_screen(x_.display()).at(button_x, button_y)); }, slow))
        << "the tool bar never showed";
    move_pointer(x_.display(), button_x, button_y);
    press_button(x_.display(), 1, true);
    press_button(x_.display(), 1, false);
    screenshot plain;
    const bool lifted = wait_until(
        [&] {
            plain = grab_screen(x_.display());
            return brightness(plain, night_x, cy) > 2 * brightness(shaded, night_x, cy);
        },
        60s);
    plain.save_png(shot_path("day_night_plain"));
    EXPECT_TRUE(lifted) << "the night side stays as it was: " << brightness(shaded, night_x, cy) << " -> "
                        << brightness(plain, night_x, cy);
    const screenshot settled = still_screen();

    // The same ground by night and by day: darker by the darkness factor, 0.4 (less a little for the
    // five-bit channels' truncation); the day side keeps its light.
    const double night_ratio = static_cast<double>(brightness(shaded, night_x, cy)) /
                               static_cast<double>(brightness(settled, night_x, cy));
    EXPECT_GT(night_ratio, 0.25);
    EXPECT_LT(night_ratio, 0.45);
    const double day_ratio = static_cast<double>(brightness(shaded, day_x, cy)) /
                             static_cast<double>(brightness(settled, day_x, cy));
    EXPECT_NEAR(day_ratio, 1.0, 0.05);

    // Switched on again, the night comes back as quickly.
    press_button(x_.display(), 1, true);
    press_button(x_.display(), 1, false);
    EXPECT_TRUE(wait_until(
        [&] {
            return 2 * brightness(grab_screen(x_.display()), night_x, cy) < brightness(settled, night_x, cy);
        },
        60s))
        << "the night side did not come back";

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(), 0) << app->output();
}

}  // namespace
