// Way points and grid labels: great-circle distances of known city pairs, antipodes and one point twice,
// miles and coordinate labels, the two-click state machine with its icons, the grid labels' counts for the
// worked spacings and spacings of 0 or below with one label per grid point, and grid lines that always end.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera_state.h"
#include "engine/grid_labels.h"
#include "engine/grid_lines.h"
#include "engine/tests/view_fixture.h"
#include "engine/waypoint_markers.h"
#include "engine/waypoint_path.h"
#include "foundation/db/database.h"
#include "imaging/place_services.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double radius_km = 6378.137;

// Haversine on the same sphere: an independent way to the same great-circle figure.
double haversine_km(lat_lon a, lat_lon b) {
    const double p1 = a.second * pi / 180, p2 = b.second * pi / 180;
    const double dp = p2 - p1, dl = (b.first - a.first) * pi / 180;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * radius_km * std::asin(std::min(1.0, std::sqrt(h)));
}

TEST(great_circle, distances_of_known_city_pairs) {
    struct pair_case {
        const char* what;
        lat_lon a, b;
        double published_km;  // on the mean sphere of 6371 km, scaled below to the equatorial radius
    };
    const pair_case cases[] = {
        {"London - Paris", {-0.1278, 51.5074}, {2.3522, 48.8566}, 343.5},
        {"New York - London", {-74.0060, 40.7128}, {-0.1278, 51.5074}, 5570.2},
        {"Sydney - Tokyo", {151.2093, -33.8688}, {139.6503, 35.6762}, 7826.6},
        {"Quito - Singapore", {-78.4678, -0.1807}, {103.8198, 1.3521}, 19730},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        const double km = great_circle_km(c.a, c.b);
        EXPECT_NEAR(km, haversine_km(c.a, c.b), km * 0.005);
        EXPECT_NEAR(km, c.published_km * radius_km / 6371, km * 0.005);
        EXPECT_NEAR(great_circle_km(c.b, c.a), km, 1e-6) << "either way round";
    }
}

TEST(great_circle, antipodes_and_one_point_twice_never_give_a_non_number) {
    struct edge_case {
        lat_lon a, b;
        double km;
    };
    const edge_case cases[] = {
        {{0, 0}, {180, 0}, pi * radius_km},
        {{10, 20}, {-170, -20}, pi * radius_km},
        {{0, 90}, {0, -90}, pi * radius_km},
        {{37.5, -12.25}, {37.5, -12.25}, 0},
        {{0, 90}, {0, 90}, 0},
        {{-180, 0}, {180, 0}, 0},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.km);
        EXPECT_NEAR(great_circle_km(c.a, c.b), c.km, 1e-6);
        const auto path = great_circle_path(c.a, c.b);
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), c.a);
        EXPECT_EQ(path.back(), c.b);
        for (const lat_lon& p : path) {
            ASSERT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));
            EXPECT_LE(std::abs(p.second), 90.0);
        }
        const lat_lon mid = great_circle_midpoint(c.a, c.b);
        EXPECT_TRUE(std::isfinite(mid.first) && std::isfinite(mid.second));
        EXPECT_NEAR(great_circle_km(c.a, mid), c.km / 2, 1e-6);
    }
    EXPECT_EQ(distance_text({37.5, -12.25}, {37.5, -12.25}, true), "0.0 " + ui_text("unit:km"));
}

TEST(great_circle, paths_step_a_twentieth_of_a_radian) {
    const lat_lon a{0, 0}, b{90, 0};
    const auto path = great_circle_path(a, b);
    // a, then the points at 0, 0.05, ... below pi/2, then b.
    EXPECT_EQ(path.size(), 2u + 32u);
    for (std::size_t i = 2; i + 1 < path.size(); ++i)
        EXPECT_NEAR(path[i].first - path[i - 1].first, 0.05 * 180 / pi, 1e-9);
    for (const lat_lon& p : path)
        EXPECT_NEAR(p.second, 0, 1e-9) << "along the equator";
}

// The units and the four directions as the language package gives them, each its own text, so that a
// label naming the wrong one reads wrong.
class direction_texts_test : public ::testing::Test {
  protected:
    void SetUp() override {
        database_.keep_cache_inside();
        create_schema(db::get_connection());
        db::statement text(db::get_connection());
        text.prepare("insert into lang_text (lang, id, value) values ('eng', ?, ?)");
        for (const auto& [id, value] :
             {std::pair{"dir:n", "N"}, std::pair{"dir:s", "S"}, std::pair{"dir:e", "E"},
              std::pair{"dir:w", "W"}, std::pair{"unit:km", "km"}, std::pair{"unit:miles", "mi"}})
            text.execute(std::make_tuple(id, value));
        load_language_texts("eng");
    }
    void TearDown() override {
        db::get_connection().exec("delete from lang_text");
        load_language_texts("eng");
        db::close_all_connections();
    }
    test_support::temp_database database_;
};

TEST_F(direction_texts_test, miles_when_metric_is_off_and_coordinates_with_direction_texts) {
    const double lon = 1609 / radius_km * 180 / pi;
    EXPECT_EQ(distance_text({0, 0}, {lon, 0}, false), "1000.0 mi");
    EXPECT_EQ(distance_text({0, 0}, {lon, 0}, true), "1609.0 km");
    struct label_case {
        lat_lon position;
        const char* expected;
    };
    const label_case cases[] = {
        {{-56.78, 12.34}, "12.34 N, 56.78 W"},
        {{56.78, -12.34}, "12.34 S, 56.78 E"},
        {{-0.0, -0.0}, "0.00 N, 0.00 E"},
    };
    for (const label_case& c : cases)
        EXPECT_EQ(coordinate_label(c.position), c.expected);
}

struct waypoint_controls_test : ::testing::Test {
    void SetUp() override {
        auto c = std::make_unique<recording_controls>();
        controls = c.get();
        set_current_controls(std::move(c));
        reset_app_settings_variables();
    }
    void TearDown() override { set_current_controls(nullptr); }
    recording_controls* controls = nullptr;
};

TEST_F(waypoint_controls_test, two_clicks_make_a_segment_and_a_third_starts_a_new_pair) {
    waypoint_path path("test");
    EXPECT_EQ(waypoint_path::instance(), &path);
    path.add({10, 20});
    EXPECT_TRUE(path.active());
    ASSERT_EQ(path.points().size(), 1u);
    EXPECT_EQ(path.points()[0]->label(), coordinate_label({10, 20})) << "no city near";

    // While one point waits, the live segment and its label follow the cursor.
    path.draw_with_cursor({30, 20});
    EXPECT_FALSE(path.live_path().empty());
    EXPECT_FALSE(path.live_label().name().empty());
    EXPECT_EQ(path.live_label().text(), distance_text({10, 20}, {30, 20}, metric));
    path.draw();
    EXPECT_TRUE(path.live_label().name().empty()) << "off the globe the live label goes";
    // With the cursor back on the point the live segment has no length, and no label to lie over the
    // point's own.
    path.draw_with_cursor({35, 20});
    EXPECT_FALSE(path.live_label().name().empty());
    path.draw_with_cursor({10, 20});
    EXPECT_TRUE(path.live_label().name().empty()) << "a zero-length live segment is not labelled";

    path.add({40, -5});
    EXPECT_FALSE(path.active());
    EXPECT_EQ(path.points().size(), 2u);
    ASSERT_EQ(path.segments().size(), 1u);
    ASSERT_EQ(path.labels().size(), 1u);
    EXPECT_EQ(path.labels()[0]->text(), distance_text({10, 20}, {40, -5}, metric));

    const std::vector<std::string> first_pair = controls->added;
    path.add({0, 0});
    EXPECT_TRUE(path.active());
    EXPECT_EQ(path.points().size(), 1u);
    EXPECT_TRUE(path.segments().empty());
    EXPECT_TRUE(path.labels().empty());
    for (const std::string& name : first_pair)
        EXPECT_NE(std::find(controls->removed.begin(), controls->removed.end(), name),
                  controls->removed.end())
            << name << " removed with its pair";

    // A click on a marker stops the live segment, a second one clears the path.
    waypoint_path::marker_clicked();
    EXPECT_FALSE(path.active());
    EXPECT_EQ(path.points().size(), 1u);
    waypoint_path::marker_clicked();
    EXPECT_TRUE(path.empty());
}

TEST_F(waypoint_controls_test, a_way_point_near_a_city_takes_the_city_label) {
    controls->nearest = "C1";
    imaging_hooks_kept kept;
    places().city_label = [](const std::string& code, const std::string& obs, std::string& text, double&,
                             double&) {
        text = "City " + code + obs;
        return true;
    };
    way_point near({1, 2});
    EXPECT_EQ(near.label(), "City C1");
    places().city_label = [](const std::string&, const std::string&, std::string&, double&, double&) {
        return false;
    };
    way_point unknown({1, 2});
    EXPECT_EQ(unknown.label(), "") << "a city without a label text shows no label";
}

// The way-point label's dark orange must read on pale ground (desert, haze): like the place labels it is
// drawn over a black outline, which the orange glyphs sit on.
TEST(waypoint_label, the_orange_text_is_drawn_over_a_black_outline) {
    sprite_world world;
    waypoint_label_marker label(&world, "12.34 N, 56.78 W");
    ASSERT_GT(label.frames()->count(), 0);
    const offscreen_image* picture = label.frames()->frame(0)->source();
    ASSERT_NE(picture, nullptr);
    // The glyphs' dark orange, whole or blended at their edges: red well above green, green well above blue.
    const auto is_orange = [](const color4f& c) {
        return c.red > 0.35f && c.green > 0.4f * c.red && c.green < 0.8f * c.red && c.blue < 0.3f * c.red;
    };
    const auto is_black = [](const color4f& c) { return c.red < 0.02f && c.green < 0.02f && c.blue < 0.02f; };
    int orange = 0, outlined = 0;
    for (int y = 1; y + 1 < picture->height(); ++y)
        for (int x = 1; x + 1 < picture->width(); ++x) {
            if (!is_orange(picture->pixel(x, y))) continue;
            ++orange;
            const bool beside_black =
                is_black(picture->pixel(x + 1, y)) || is_black(picture->pixel(x, y + 1)) ||
                is_black(picture->pixel(x - 1, y)) || is_black(picture->pixel(x, y - 1));
            outlined += beside_black ? 1 : 0;
        }
    ASSERT_GT(orange, 20) << "the text in its orange";
    EXPECT_GT(outlined, orange / 4) << "the orange glyphs border on the black outline";
}

// The pin is centred on the point and the label centred above it: the label stands clear above the pin,
// whose head would otherwise hide the middle of the text.
TEST(waypoint_label, the_label_stands_above_the_pin_of_its_point) {
    sprite_world world;
    world.reset_params(nullptr, {200, 200}, 16);
    sprite pin(&world);
    auto picture = std::make_unique<offscreen_image>();
    picture->create_blank({16, 24}, 16, {0xFFFF, 0, 0});
    pin.set_image(std::move(picture));
    pin.align(anchor_left | anchor_right | anchor_top | anchor_bottom, {0, 0});
    waypoint_label_marker label(&world, "45.98 N, 92.69 E");
    label.set_pin(&pin);
    label.on_arranged();
    const point at{100, 100};
    pin.set_position(at);
    label.set_position(at);
    EXPECT_LT(label.bounds().bottom, pin.bounds().top) << "the label meets the pin";
    EXPECT_NEAR((label.bounds().left + label.bounds().right) / 2, at.x, 1) << "centred over the point";
}

TEST(grid_labels, counts_of_the_worked_spacings_and_clamped_spacings) {
    struct spacing_case {
        double lon_delta, lat_delta;
        int lon_labels, lat_labels;
    };
    const spacing_case cases[] = {
        {15, 10, 12, 18},     {30, 25, 12, 8},  {45, 30, 8, 6},
        {0, 0, 12, 18},       {-5, -1, 12, 18}, {std::nan(""), std::nan(""), 12, 18},
        {1e300, 1e300, 1, 1},
    };
    for (const spacing_case& c : cases) {
        SCOPED_TRACE(c.lon_delta);
        const auto labels = make_grid_labels(c.lon_delta, c.lat_delta);
        int lon_labels = 0, lat_labels = 0;
        for (const grid_label& l : labels)
            (l.position.second == 0 ? lon_labels : lat_labels)++;
        EXPECT_EQ(lon_labels, c.lon_labels);
        EXPECT_EQ(lat_labels, c.lat_labels);
    }
    std::vector<double> lats;
    for (const grid_label& l : make_grid_labels(30, 25))
        if (l.position.second != 0) lats.push_back(l.position.second);
    EXPECT_EQ(lats, (std::vector<double>{-90, -65, -40, -15, 10, 35, 60, 85}));

    const auto labels = make_grid_labels(30, 22.5);
    EXPECT_EQ(labels.front().text, "180");
    EXPECT_EQ(labels.front().position, (lat_lon{-180, 0}));
    EXPECT_EQ(labels[11].text, "150");
    EXPECT_EQ(labels[11].position, (lat_lon{150, 0}));
    EXPECT_EQ(labels[6].text, "0");
    EXPECT_EQ(labels[12].text, "90");
    EXPECT_EQ(labels[12].position, (lat_lon{180, -90}));
    EXPECT_EQ(labels[13].text, "67.5");
}

// -180 and 180 are one meridian, and a pole is one point whatever its longitude.
TEST(grid_labels, each_point_of_the_globe_carries_one_label) {
    const struct {
        double lon_delta, lat_delta;
    } cases[] = {{15, 10}, {30, 25}, {45, 30}, {50, 20}, {120, 90}, {1e300, 1e300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon_delta << " by " << c.lat_delta);
        std::vector<lat_lon> points;
        for (const grid_label& l : make_grid_labels(c.lon_delta, c.lat_delta)) {
            const bool pole = std::fabs(l.position.second) == 90;
            const double longitude = pole ? 0 : std::remainder(l.position.first, 360.0);
            points.push_back({longitude == 180 ? -180 : longitude, l.position.second});
        }
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t j = i + 1; j < points.size(); ++j)
                EXPECT_NE(points[i], points[j]) << "labels " << i << " and " << j;
    }
}

TEST_F(waypoint_controls_test, grid_labels_are_built_as_icons_and_cleared) {
    grid_lon_delta = 15;
    grid_lat_delta = 10;
    build_grid_labels();
    EXPECT_EQ(grid_label_names().size(), 30u);
    EXPECT_EQ(controls->added.front(), "g:180:1");
    // Built again (a database reset starts the engine again), the labels replace the first set.
    build_grid_labels();
    EXPECT_EQ(grid_label_names().size(), 30u);
    EXPECT_EQ(controls->removed.size(), 30u);
    EXPECT_EQ(controls->added.size(), 60u);
    clear_grid_labels();
    EXPECT_TRUE(grid_label_names().empty());
    EXPECT_EQ(controls->removed.size(), 60u);
}

TEST(grid_lines, every_spacing_ends_and_zero_takes_the_labels_spacing) {
    struct line_case {
        double lon_delta, lat_delta;
        std::size_t meridians, parallels;
    };
    const line_case cases[] = {
        {15, 10, 25, 17}, {30, 30, 13, 5}, {0, 0, 13, 17}, {-4, -4, 13, 17}, {1e-300, 1e-300, 3601, 3601},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.lon_delta);
        EXPECT_EQ(grid_meridians(c.lon_delta, c.lat_delta).size(), c.meridians);
        EXPECT_EQ(grid_parallels(c.lat_delta).size(), c.parallels);
    }
    const auto parallel = grid_parallel(23.5);
    EXPECT_EQ(parallel.size(), 49u);
    EXPECT_EQ(parallel.back(), (lat_lon{180, 23.5}));
    const auto meridians = grid_meridians(15, 10);
    EXPECT_EQ(meridians[0].front(), (lat_lon{-180, -80}));
    EXPECT_EQ(meridians[0].back(), (lat_lon{-180, 80}));
}

}  // namespace
