// Favourite views against a real database: the list's order, saving under a name twice, deleting by list
// position (never the empty name), and the fly-to a view asks of the engine, with a real engine core for the
// cases where the camera must stay as it is or take up the view's turning.
#include "mv2_win/favorites_window.h"

#include <gtest/gtest.h>

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/headless_view.h"
#include "engine/tests/engine_lifecycle.h"
#include "foundation/tests/kept_values.h"
#include "mv2_win/tests/shell_fixture.h"
#include "mv2_win/window_services.h"
#include "store/schema.h"

namespace {

using namespace shell_test;

struct fly {
    double latitude, longitude, altitude, speed;
};

class favorites_test : public shell_db_test {
  protected:
    void SetUp() override {
        shell_db_test::SetUp();
        window_services_holder().for_tests().favorite_fly = [this](double lat, double lon, double alt,
                                                                   double speed) {
            flights_.push_back({lat, lon, alt, speed});
        };
    }
    std::vector<fly> flights_;
    kept_values kept_{window_services_holder().for_tests()};
};

TEST_F(favorites_test, views_are_listed_in_byte_order_and_found_again_by_position) {
    save_favorite("alps", {-0.1, 0.2, 100, 0});
    save_favorite("Hawaii", {-0.35, 2.73, 300, 0});
    save_favorite("Alps", {-0.8, 5.9, 120, 0});
    EXPECT_EQ(favorite_names(), (std::vector<std::string>{"Alps", "Hawaii", "alps"}));
    const auto third = favorite_at(2);
    ASSERT_TRUE(third);
    EXPECT_DOUBLE_EQ(third->phi, -0.1);
    EXPECT_DOUBLE_EQ(third->focal_len, 100);
    EXPECT_FALSE(favorite_at(3));

    go_to_view(*third);
    ASSERT_EQ(flights_.size(), 1u);
    // Minus the stored angles, in degrees through the single-precision 180 / pi.
    EXPECT_DOUBLE_EQ(flights_[0].latitude, 0.1 * double(57.29578f));
    EXPECT_DOUBLE_EQ(flights_[0].longitude, -0.2 * double(57.29578f));
    EXPECT_DOUBLE_EQ(flights_[0].altitude, 100);
    EXPECT_DOUBLE_EQ(flights_[0].speed, 0);
}

TEST_F(favorites_test, saving_a_name_twice_keeps_one_view_with_the_second_camera) {
    camera_tilt = 0.1;
    camera_rotation = 1.0;
    camera_altitude = 500;
    auto_rotation_speed = 0;
    save_favorite("Home", current_camera_view());
    camera_tilt = -0.4;
    camera_rotation = 2.5;
    camera_altitude = 40;
    auto_rotation_speed = 0.01;
    save_favorite("Home", current_camera_view());
    EXPECT_EQ(query("select name, phi, theta, focalLen, rotation from favorites"),
              (rows_t{{"Home", "-0.4", "2.5", "40.0", "0.01"}}));
}

// A view may be saved under the empty name, so the user must be able to delete it like any other.
TEST_F(favorites_test, deleting_goes_by_position_and_removes_the_empty_name_too) {
    save_favorite("", {0, 0, 700, 0});
    save_favorite("Home", {0, 0, 700, 0});
    save_favorite("Work", {0, 0, 700, 0});
    delete_favorite_at(1);
    EXPECT_EQ(favorite_names(), (std::vector<std::string>{"", "Work"}));
    delete_favorite_at(5);
    EXPECT_EQ(favorite_names(), (std::vector<std::string>{"", "Work"})) << "past the last row: nothing";
    delete_favorite_at(0);
    EXPECT_EQ(favorite_names(), (std::vector<std::string>{"Work"})) << "the empty name is deleted";
    delete_favorite_at(0);
    EXPECT_TRUE(favorite_names().empty());
}

// With the real engine core: what the fly-to of a saved view does to the camera.
class favorites_engine_test : public engine_lifecycle {
  protected:
    void SetUp() override {
        engine_lifecycle::SetUp();
        create_schema(db::get_connection());
        core_ = std::make_unique<earthcore>(std::make_unique<headless_view>());
        core_->set_view_size(160, 120);
    }
    void TearDown() override {
        core_.reset();
        set_auto_rotation_speed(0);
        destroy_earth_state();
        engine_lifecycle::TearDown();
    }
    std::unique_ptr<earthcore> core_;
};

TEST_F(favorites_engine_test, a_view_restores_its_turning_and_one_next_to_the_camera_changes_nothing) {
    camera_tilt = -0.5;
    camera_rotation = 1.0;
    camera_altitude = 300;
    set_auto_rotation_speed(0.02);
    save_favorite("Turning", current_camera_view());
    set_auto_rotation_speed(0);
    save_favorite("Still", {-0.5, 4.0, 300, 0});

    camera_tilt = 0.3;
    camera_rotation = 3.0;
    go_to_view(*favorite_at(1));  // "Turning"
    EXPECT_NEAR(camera_tilt, -0.5, 1e-6);
    EXPECT_NEAR(camera_rotation, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(camera_altitude, 300);
    EXPECT_NEAR(auto_rotation_speed, 0.02, 1e-9);
    EXPECT_TRUE(auto_rotating);

    go_to_view(*favorite_at(0));  // "Still"
    EXPECT_NEAR(camera_rotation, 4.0, 1e-6);
    EXPECT_FALSE(auto_rotating);

    // Less than 0.01 away in tilt, rotation and altitude: the camera and the turning stay as they are.
    camera_tilt = -0.505;
    camera_rotation = 4.006;
    camera_altitude = 300.005;
    set_auto_rotation_speed(0.03);
    go_to_view(*favorite_at(0));
    EXPECT_DOUBLE_EQ(camera_tilt, -0.505);
    EXPECT_DOUBLE_EQ(camera_rotation, 4.006);
    EXPECT_DOUBLE_EQ(camera_altitude, 300.005);
    EXPECT_NEAR(auto_rotation_speed, 0.03, 1e-9);
}

// Views stored before the import checked their camera (beyond a pole, at or below the ground, past the
// highest altitude) fly to the nearest camera the view can take, never to one it can't draw.
TEST_F(favorites_engine_test, a_stored_view_out_of_range_flies_to_the_nearest_camera_in_range) {
    const struct {
        favorite_view view;
        double tilt, altitude;
    } cases[] = {
        {{99999, 1.0, 0, 0}, tilt_limit, minimum_altitude},
        {{-2, 2.0, -5, 0}, -tilt_limit, minimum_altitude},
        {{0.3, 3.0, 5000, 0}, 0.3, maximum_altitude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view.phi);
        camera_tilt = camera_rotation = 0;
        camera_altitude = 700;
        save_favorite("Far", c.view);
        go_to_view(*favorite_at(0));
        EXPECT_NEAR(camera_tilt, c.tilt, 1e-6);
        EXPECT_NEAR(camera_rotation, c.view.theta, 1e-6);
        EXPECT_DOUBLE_EQ(camera_altitude, c.altitude);
    }
}

}  // namespace
