// The real program's night side: from the first still frame of a start, the half of the globe turned away
// from the sun is darker by the darkness setting, and the tool bar's day-and-night button lifts the shading
// at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app_fixture.h"
#include "engine/sun_position.h"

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

// A point of the screen and the sun's height over the ground seen there (the cosine of the angle between the
// ground's normal and the sun's direction): below zero the ground has night.
struct ground {
    int x = 0, y = 0;
    double sun = 0;
};

// The ground the disc shows at a grid of points, with the sun's height at each as the engine's sun position
// gives it. The camera faces the dawn line at the equator: the sun stands to the right, as high over the
// equator's plane as its declination; the view's y axis points down.
std::vector<ground> grounds_on_disc(int cx, int cy, int radius, const float3& night) {
    const double sun_y = -night.y, sun_x = std::sqrt(std::max(0.0, 1 - sun_y * sun_y));
    std::vector<ground> points;
    for (int i = -9; i <= 9; ++i)
        for (int j = -9; j <= 9; ++j) {
            const double nx = i / 10.0, ny = -j / 10.0;
            if (nx * nx + ny * ny > 0.8) continue;
            points.push_back({cx + i * radius / 10, cy + j * radius / 10, nx * sun_x + ny * sun_y});
        }
    return points;
}

// The brightest ground of the shot where the sun's height lies in the range: the measure then rests on
// ground bright enough to show a factor, whatever land, sea or cloud the hour has turned there.
ground brightest(const screenshot& s, const std::vector<ground>& points, double sun_from, double sun_to) {
    ground best{};
    long most = -1;
    for (const ground& g : points)
        if (g.sun >= sun_from && g.sun <= sun_to && brightness(s, g.x, g.y) > most) {
            most = brightness(s, g.x, g.y);
            best = g;
        }
    return best;
}

// The limb on the row: walking in from the view's right edge, the first run of pixels that are not the black
// sky (a star is a single point). The sun stands at that side, so the limb there is in daylight.
int right_limb(const screenshot& s, int left, int right, int y) {
    int run = 0;
    for (int x = right - 1; x > left; --x) {
        const unsigned p = s.at(x, y);
        run = std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu}) > 8 ? run + 1 : 0;
        if (run == 6) return x + run - 1;
    }
    return left;
}

// The instants the program's clock starts from: one in each half of the day, in winter and in summer.
class day_night_gui_test : public app_fixture, public testing::WithParamInterface<const char*> {
  protected:
    std::optional<std::time_t> instant() const override { return parse_instant(GetParam()); }

    // The sun's place at this moment of the program's clock, as the engine reckons it.
    float3 night_direction() const { return sun_direction_at(home_.clock()->julian()); }

    // The camera turned so that the dawn line runs through the view's centre: the night to its left (west),
    // the day to its right.
    void face_the_dawn_line() {
        const float3 night = night_direction();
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

TEST_P(day_night_gui_test, the_first_frames_show_the_night_side_and_the_button_lifts_it_at_once) {
    first_start();
    face_the_dawn_line();

    auto app = start_logging();
    const auto frame = wait_window(x_.display(), main_title);
    ASSERT_TRUE(frame) << app->output();
    const auto view = settled_view(*frame);
    ASSERT_TRUE(view);
    const screen_rect r = window_rect(x_.display(), *frame);
    // The disc's centre is the view's; its radius reaches to the sunlit limb on the right, once the globe is
    // drawn with nothing in front of it and has come to rest.
    const int top = view->y;
    const int cx = r.x + r.width / 2, cy = (top + r.y + r.height) / 2;
    screenshot shaded;
    int radius = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            shaded = still_screen();
            radius = right_limb(shaded, cx, r.x + r.width, cy) - cx;
            // The splash's own picture of a globe stands in front of the view until the start is over.
            return radius > 100 && !find_splash_window(x_.display());
        },
        slow))
        << "no sunlit limb right of the view's centre";
    shaded.save_png(shot_path("day_night_shaded"));
    // Ground well inside the night and well inside the day, clear of the dusk between them.
    const auto points = grounds_on_disc(cx, cy, radius, night_direction());
    const ground night = brightest(shaded, points, -1, -0.4), day = brightest(shaded, points, 0.4, 1);
    const int night_x = night.x, night_y = night.y, day_x = day.x, day_y = day.y;
    ASSERT_GT(brightness(shaded, day_x, day_y), 81 * 3 * 40) << "no sunlit ground on the day side";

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
            return brightness(plain, night_x, night_y) > 2 * brightness(shaded, night_x, night_y);
        },
        60s);
    plain.save_png(shot_path("day_night_plain"));
    EXPECT_TRUE(lifted) << "the night side stays as it was: " << brightness(shaded, night_x, night_y)
                        << " -> " << brightness(plain, night_x, night_y);
    const screenshot settled = still_screen();

    // The same ground by night and by day: darker by the darkness factor, 0.4 (less a little for the
    // five-bit channels' truncation); the day side keeps its light.
    ASSERT_GT(brightness(settled, night_x, night_y), 81 * 3 * 24)
        << "no ground on the night side bright enough to show the factor";
    const double night_ratio = static_cast<double>(brightness(shaded, night_x, night_y)) /
                               static_cast<double>(brightness(settled, night_x, night_y));
    EXPECT_GT(night_ratio, 0.25);
    EXPECT_LT(night_ratio, 0.45);
    const double day_ratio = static_cast<double>(brightness(shaded, day_x, day_y)) /
                             static_cast<double>(brightness(settled, day_x, day_y));
    EXPECT_NEAR(day_ratio, 1.0, 0.05);

    // Switched on again, the night comes back as quickly.
    press_button(x_.display(), 1, true);
    press_button(x_.display(), 1, false);
    EXPECT_TRUE(wait_until(
        [&] {
            return 2 * brightness(grab_screen(x_.display()), night_x, night_y) <
                   brightness(settled, night_x, night_y);
        },
        60s))
        << "the night side did not come back";

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(), 0) << app->output();
}

// A test's name for its instant: "2026-12-13 00:30:00" gives 2026_12_13_00_30_00.
std::string instant_name(const testing::TestParamInfo<const char*>& param) {
    std::string name = param.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// 00:30 and 21:50 in December, when the ocean next to the dawn line lay in the view, and midday in June.
INSTANTIATE_TEST_SUITE_P(instants, day_night_gui_test,
                         testing::Values("2026-12-13 00:30:00", "2026-12-13 21:50:00", "2026-06-21 12:30:00"),
                         instant_name);

}  // namespace
