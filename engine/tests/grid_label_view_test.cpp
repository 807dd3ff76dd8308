// Grid labels over a real globe: for a few cameras, every label the icons show stands on the globe's disc
// over a grid point that faces the viewer, no two share a place, and the grid points near the view's centre
// all carry their label.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/grid_labels.h"
#include "engine/tests/checkered_globe.h"
#include "engine/view_controls.h"
#include "engine/view_sprite_controls.h"
#include "imaging/map_icons.h"
#include "imaging/tests/controls_fixture.h"
#include "store/app_settings.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double degrees = pi / 180;

// Angle in degrees between two places on the globe.
double arc_degrees(lat_lon a, lat_lon b) {
    const double c =
        std::sin(a.second * degrees) * std::sin(b.second * degrees) +
        std::cos(a.second * degrees) * std::cos(b.second * degrees) * std::cos((a.first - b.first) * degrees);
    return std::acos(std::max(-1.0, std::min(1.0, c))) / degrees;
}

struct camera_case {
    const char* what;
    double rotation, tilt;  // radians: minus the longitude and minus the latitude at the view's centre
};

// The date line faces the viewer in the second case: -180 and 180 are one meridian there.
const camera_case cameras[] = {
    {"default camera", 0, 0},
    {"date line in front", pi, 0},
    {"turned and tilted to the north", 2.2, -0.8},
};

struct shown_label {
    lat_lon position;
    point screen;
};

class grid_label_view : public controls_test::fixture {
  protected:
    grid_label_view() { view_ = {1024, 768}; }
    void SetUp() override {
        fixture::SetUp();
        globe_.emplace(view_services_);
        set_current_controls(std::make_unique<view_sprite_controls>(world_));
        grid_lon_delta = 15;
        grid_lat_delta = 10;
        build_grid_labels();
    }
    void TearDown() override {
        clear_grid_labels();
        set_current_controls(nullptr);
        globe_.reset();
        fixture::TearDown();
    }

    // The labels the icons show for the camera, with the grid point each stands for.
    std::vector<shown_label> shown_for(const camera_case& c) {
        globe_->draw(world_, c.tilt, c.rotation, default_altitude);
        update_map_icons();
        const std::vector<grid_label> made = make_grid_labels(grid_lon_delta, grid_lat_delta);
        const std::vector<std::string>& names = grid_label_names();
        EXPECT_EQ(names.size(), made.size());
        std::vector<shown_label> shown;
        for (std::size_t i = 0; i < names.size() && i < made.size(); ++i) {
            const map_icon* icon = find_map_icon(names[i]);
            if (icon && icon->shown) shown.push_back({made[i].position, icon->screen});
        }
        return shown;
    }
    // The globe's own colours under the point of the view or a pixel beside it (a projection truncates to
    // whole pixels, which at the limb may step just off the drawn disc), whatever the sprites draw over it.
    bool on_disc(point p) {
        const offscreen_image* background = world_.background();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.x + dx, y = p.y + dy;
                if (x < 0 || y < 0 || x >= background->width() || y >= background->height()) continue;
                if (checkered_globe::on_globe(
                        media::load_be16(background->pixels() + background->row_bytes() * y + 2 * x)))
                    return true;
            }
        return false;
    }

    std::optional<checkered_globe> globe_;
};

TEST_F(grid_label_view, shown_labels_stand_on_the_disc_over_facing_points_each_once) {
    for (const camera_case& c : cameras) {
        SCOPED_TRACE(c.what);
        const lat_lon centre{-c.rotation / degrees, -c.tilt / degrees};
        const std::vector<shown_label> shown = shown_for(c);
        for (const shown_label& l : shown) {
            SCOPED_TRACE(testing::Message() << "label at " << l.position.first << ", " << l.position.second
                                            << " drawn at " << l.screen.x << ", " << l.screen.y);
            EXPECT_LT(arc_degrees(l.position, centre), 90) << "its grid point faces the viewer";
            EXPECT_TRUE(on_disc(l.screen)) << "it stands on the globe's disc";
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_GT(std::abs(shown[i].screen.x - shown[j].screen.x) +
                              std::abs(shown[i].screen.y - shown[j].screen.y),
                          2)
                    << "two labels at one place: " << shown[i].position.first << ", "
                    << shown[i].position.second << " and " << shown[j].position.first << ", "
                    << shown[j].position.second;

        int near_centre = 0;
        for (const grid_label& l : make_grid_labels(grid_lon_delta, grid_lat_delta)) {
            if (arc_degrees(l.position, centre) >= 60) continue;
            ++near_centre;
            bool found = false;
            for (const shown_label& s : shown)
                found = found || s.position == l.position;
            EXPECT_TRUE(found) << "the label near the centre at " << l.position.first << ", "
                               << l.position.second;
        }
        EXPECT_GE(near_centre, 5) << "the camera faces grid points";
    }
}

}  // namespace
