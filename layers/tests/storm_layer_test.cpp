// The storm layer over a real database: label texts by category and units, the track buffer, the spin and
// the cloud-following of the icons, the colour legend panel and the refresh cycle.
#include <gtest/gtest.h>

#include "engine/camera_state.h"
#include "engine/tile_overlay.h"
#include "imaging/image_cache.h"
#include "layers/tests/ocean_fixture.h"

namespace {

// Test fixture that drives the storm layer's time by hand: the sprite clock reads ticks_ and the
// cloud frame source reads cloud_time_, so a test moves the spin with tick() and picks the cloud
// frame the icons follow by setting cloud_time_.
class storm_test : public ocean_test::fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        set_sprite_clock([this] { return ticks_; });
        storm::set_cloud_frame_source([this] { return cloud_time_; });
        // Clouds start off, so every icon sits at its latest observation until a test turns them
        // on.
        show_clouds = false;
    }
    void TearDown() override {
        // The base teardown runs first; then the two hooks are cleared and every global these
        // tests change is reset, so the next test starts from the defaults.
        fixture::TearDown();
        set_sprite_clock(nullptr);
        storm::set_cloud_frame_source(nullptr);
        show_clouds = false;
        presentation_mode = false;
        screen_saver_storms = false;
    }
    // Maximum winds, minimum pressure and last update are all zero; the info URL is built from the
    // id and is the page the label is expected to open.
    static void add_storm(const std::string& id, const std::string& name) {
        exec(
            "insert into storms (id, name, info_url, max_winds, min_pressure, last_update) values (?, ?, ?, "
            "0, 0, "
            "0)",
            id, name, "http://127.0.0.1/storms/" + id + ".html");
    }
    // The id is passed through std::stoi, so it must be numeric text; prediction 0 marks an
    // observed row, a nonzero value a predicted one, and the pressure is always 990.
    static void add_row(const std::string& id, int prediction, double time, double lat, double lon, int cat,
                        int wind) {
        exec(
            "insert into storm_stats (id, prediction, time, lat, lon, cat, wind, pressure) values (?, ?, ?, "
            "?, ?, "
            "?, ?, 990)",
            std::stoi(id), prediction, time, lat, lon, cat, wind);
    }
    // Finds the i-th icon the layer made and returns its first entry of the storm kind; nullptr
    // when the icon is gone or holds no storm entry. at(i) throws if the layer has fewer icons.
    storm_icon* icon_of(std::size_t i) {
        const map_icon* icon = find_map_icon(storm::instance()->icon_names().at(i));
        if (!icon) return nullptr;
        for (const auto& e : icon->entries)
            if (e->kind() == icon_kind::storm) return dynamic_cast<storm_icon*>(e.get());
        return nullptr;
    }
    // Moves the sprite clock first and then animates once, so the spin and the cloud following see
    // the new time.
    void tick(std::int64_t by) {
        ticks_ += by;
        world_.animate();
    }
    // Only category, wind and name are set; the label and colour functions read no other field
    // here.
    static storm_track track_of(int category, int wind, const std::string& name) {
        storm_track t;
        t.category = static_cast<std::int16_t>(category);
        t.wind = static_cast<std::int16_t>(wind);
        t.name = name;
        return t;
    }

    // Starts at 1000 rather than zero, so the first tick(11) lands at 1011.
    std::int64_t ticks_ = 1000;
    double cloud_time_ = 0;
};

// Category 0 and below read as a disturbance, 1 a depression and 2 a tropical storm, all with two
// spaces before the name; 3 to 7 are hurricanes 1 to 5, 8 to 12 typhoons 1 to 5 and 13 to 17
// cyclones 1 to 5. A wind of 100 shows as 115 mph or 185 km/h.
TEST_F(storm_test, labels_name_the_type_category_storm_and_wind) {
    struct {
        int category;
        bool metric_units;
        const char* text;
    } cases[] = {
        {2, false, "Tropical Storm  Alda\nWind 115 mph"},
        {3, false, "Hurricane (1) Alda\nWind 115 mph"},
        {13, false, "Cyclone (1) Alda\nWind 115 mph"},
        {2, true, "Tropical Storm  Alda\nWind 185 km/h"},
        {0, false, "Disturbance  Alda\nWind 115 mph"},
        {1, false, "Tropical Depression  Alda\nWind 115 mph"},
        {7, false, "Hurricane (5) Alda\nWind 115 mph"},
        {8, false, "Typhoon (1) Alda\nWind 115 mph"},
        {12, false, "Typhoon (5) Alda\nWind 115 mph"},
        {17, false, "Cyclone (5) Alda\nWind 115 mph"},
        {-4, false, "Disturbance  Alda\nWind 115 mph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        metric = c.metric_units;
        EXPECT_EQ(storm_label_text(track_of(c.category, 100, "Alda")), c.text);
    }
    EXPECT_EQ(storm_label_wind(100, false), 115);
    EXPECT_EQ(storm_label_wind(100, true), 185);
    EXPECT_EQ(storm_label_wind(0, true), 0);
}

// The components are 16-bit. Categories 1 to 7 each have a colour; 8 and 13 share category 3's
// red, 0 and below are black, and 25 or 1000 fall back to category 7's grey.
TEST_F(storm_test, track_colours_follow_the_table_and_clamp_categories_beyond_it) {
    struct {
        int category;
        rgb_color colour;
    } cases[] = {
        {1, {0, 49151, 0}},
        {2, {65280, 50688, 13312}},
        {3, {65535, 0, 0}},
        {4, {65535, 32767, 32767}},
        {5, {65535, 0, 65535}},
        {6, {65535, 32767, 65535}},
        {7, {49151, 49151, 49151}},
        {8, {65535, 0, 0}},
        {13, {65535, 0, 0}},
        {0, {0, 0, 0}},
        {-5, {0, 0, 0}},
        {25, {49151, 49151, 49151}},
        {1000, {49151, 49151, 49151}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        const rgb_color got = storm_track_colour(c.category);
        EXPECT_EQ(got.red, c.colour.red);
        EXPECT_EQ(got.green, c.colour.green);
        EXPECT_EQ(got.blue, c.colour.blue);
    }
}

TEST_F(storm_test, a_long_track_keeps_its_first_points_and_its_latest_observation) {
    add_storm("1", "Long");
    // The first 249 rows are category 2 with wind 50; only row 249, past the 200-point buffer, has
    // category 4 and wind 90, so the latest values must come from beyond the kept points.
    for (int i = 0; i < 250; ++i)
        add_row("1", 0, now_ - 10 + i * 0.01, 10 + i * 0.01, -40 + i * 0.01, i < 249 ? 2 : 4,
                i < 249 ? 50 : 90);
    add_storm("2", "Forecast");
    for (int i = 0; i < 5; ++i)
        add_row("2", 0, now_ - 1 + i * 0.1, -5 - i, 20, 3, 70);
    // One predicted row after five observed ones: the track holds 6 points, and its latest
    // latitude stays at the last observed -5 - 4 = -9.
    add_row("2", 1, now_ + 0.5, -11, 20, 6, 120);
    show_storms = true;
    storm::load_storms(0, false);
    ASSERT_EQ(storm::instance()->icon_names().size(), 2u);
    const storm_track& t = icon_of(0)->track();
    EXPECT_EQ(t.count, 200);
    EXPECT_DOUBLE_EQ(t.points[199].time, now_ - 10 + 199 * 0.01) << "the first 200 in time order";
    EXPECT_DOUBLE_EQ(t.latest_latitude, 10 + 249 * 0.01) << "the last observed row, beyond the 200th";
    EXPECT_DOUBLE_EQ(t.latest_longitude, -40 + 249 * 0.01);
    EXPECT_EQ(t.category, 4);
    EXPECT_EQ(t.wind, 90);
    EXPECT_FALSE(t.has_prediction);
    const storm_track& f = icon_of(1)->track();
    EXPECT_EQ(f.count, 6);
    EXPECT_TRUE(f.has_prediction);
    EXPECT_EQ(f.category, 3) << "a predicted row sets neither category nor wind";
    EXPECT_EQ(f.wind, 70);
    EXPECT_DOUBLE_EQ(f.latest_latitude, -9);
    // The icon is placed at the latest observation, offset from the view's centre at 320, 240.
    EXPECT_EQ(place_of(storm::instance()->icon_names()[1]), point(320 + 80, 240 + 36));
    // The label sits under the icon and opens the storm's page.
    const map_icon* icon = find_map_icon(storm::instance()->icon_names()[1]);
    ASSERT_NE(icon->label, nullptr);
    EXPECT_NE(dynamic_cast<storm_label_listener*>(icon->label->listener()), nullptr);
}

// Fills the buffer exactly, then adds one predicted row: count stays at max_points, has_prediction
// turns on, and latitude and category keep the last observed row's values.
TEST_F(storm_test, a_track_of_exactly_the_buffer_and_one_more_point) {
    storm_track t;
    storm_point p;
    for (int i = 0; i < storm_track::max_points; ++i) {
        p.time = i;
        p.latitude = i;
        t.add_row(p, 1, 30);
    }
    EXPECT_EQ(t.count, storm_track::max_points);
    p.time = 1000;
    p.latitude = -1;
    p.prediction = 1;
    t.add_row(p, 9, 99);
    EXPECT_EQ(t.count, storm_track::max_points) << "never written past the buffer";
    EXPECT_TRUE(t.has_prediction);
    EXPECT_DOUBLE_EQ(t.latest_latitude, storm_track::max_points - 1) << "a prediction is not an observation";
    EXPECT_EQ(t.category, 1);
    // Time 1000 was never stored, so no point lies at or after it; from 10.5 the first point at or
    // after is the one at 11.
    EXPECT_EQ(t.first_point_from(1000), nullptr);
    ASSERT_NE(t.first_point_from(10.5), nullptr);
    EXPECT_EQ(t.first_point_from(10.5)->time, 11);
}

// Latitude 0 takes the northern picture, yet it turns positive as the south does; the north turns
// negative.
TEST_F(storm_test, icons_spin_by_hemisphere_and_use_the_picture_of_their_hemisphere) {
    add_storm("1", "North");
    add_row("1", 0, now_, 15, -30, 3, 80);
    add_storm("2", "Equator");
    add_row("2", 0, now_, 0, 10, 3, 80);
    add_storm("3", "South");
    add_row("3", 0, now_, -15, 30, 3, 80);
    show_storms = true;
    storm::load_storms(0, false);
    EXPECT_EQ(icon_of(0)->frames(), image_cache_lookup(image_url("nstorm_icon")));
    EXPECT_EQ(icon_of(1)->frames(), image_cache_lookup(image_url("nstorm_icon")))
        << "latitude 0 is not south";
    EXPECT_EQ(icon_of(2)->frames(), image_cache_lookup(image_url("nstorm_icon_south")));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(icon_of(i)->animated()) << i;
    // At 1011 one 10-degree step is made; at 1016 none, because only 5 ticks have passed since; at
    // 1022 the next step comes.
    tick(11);
    EXPECT_FLOAT_EQ(icon_of(0)->rotation_degrees(), -10);
    EXPECT_FLOAT_EQ(icon_of(1)->rotation_degrees(), 10) << "the equator turns as the south does";
    EXPECT_FLOAT_EQ(icon_of(2)->rotation_degrees(), 10);
    tick(5);
    EXPECT_FLOAT_EQ(icon_of(0)->rotation_degrees(), -10) << "at most one step per 10 ticks";
    tick(6);
    EXPECT_FLOAT_EQ(icon_of(0)->rotation_degrees(), -20);
    animation_suspended = true;
    tick(20);
    EXPECT_FLOAT_EQ(icon_of(0)->rotation_degrees(), -20) << "no spin while the globe is dragged";
    animation_suspended = false;
    // Forty more steps give -20 - 400 = -420, which is kept within one turn as -60.
    for (int i = 0; i < 40; ++i)
        tick(11);
    EXPECT_FLOAT_EQ(icon_of(0)->rotation_degrees(), -20 - 400 + 360) << "kept within a turn";
    EXPECT_FLOAT_EQ(icon_of(0)->rotation(), icon_of(0)->rotation_degrees());
}

// The "Past" storm has observations at now-2 and now-1; "Predicted" has one observation and one
// predicted row at now-1.5.
TEST_F(storm_test, icons_follow_the_cloud_frames_and_hide_after_their_last_point) {
    add_storm("1", "Past");
    add_row("1", 0, now_ - 2, 10, -40, 3, 80);
    add_row("1", 0, now_ - 1, 12, -42, 3, 80);
    add_storm("2", "Predicted");
    add_row("2", 0, now_ - 2, -10, 40, 3, 80);
    add_row("2", 1, now_ - 1.5, -12, 42, 3, 80);
    show_storms = true;
    storm::load_storms(0, false);
    const std::string past = storm::instance()->icon_names()[0];
    const std::string predicted = storm::instance()->icon_names()[1];
    EXPECT_EQ(place_of(past), point(320 - 168, 240 - 48)) << "at its latest observation";

    show_clouds = true;
    // For frame now-1.5 the first point at or after it is the now-1 row, the latest one, so the
    // place is unchanged; frame now-3 falls back to the now-2 row.
    cloud_time_ = now_ - 1.5;
    tick(11);
    EXPECT_EQ(place_of(past), point(320 - 168, 240 - 48)) << "the first point at or after the frame";
    cloud_time_ = now_ - 3;
    tick(11);
    EXPECT_EQ(place_of(past), point(320 - 160, 240 - 40));
    EXPECT_TRUE(find_map_icon(past)->shown);

    cloud_time_ = now_ - 0.5;
    tick(11);
    // Called after the tick so that each icon's shown flag follows the entry ranks the animation
    // set.
    update_map_icons();
    EXPECT_EQ(icon_of(0)->entry_rank(), 0);
    EXPECT_FALSE(find_map_icon(past)->shown) << "after its last point while clouds run";
    EXPECT_EQ(icon_of(1)->entry_rank(), 1000) << "a storm with predictions keeps its place";
    EXPECT_TRUE(find_map_icon(predicted)->shown);

    show_clouds = false;
    tick(11);
    update_map_icons();
    EXPECT_EQ(icon_of(0)->entry_rank(), 1000);
    EXPECT_TRUE(find_map_icon(past)->shown) << "back at its latest position without clouds";
    EXPECT_EQ(place_of(past), point(320 - 168, 240 - 48));
}

TEST_F(storm_test, the_legend_panel_shows_the_track_colours_for_ten_seconds) {
    show_storms = true;
    storm::load_storms(0, true);
    storms_panel* panel = storm::instance()->panel();
    ASSERT_NE(panel, nullptr);
    // Placed 40 pixels from the right and 30 from the bottom of the 640 by 480 view, allowing for
    // the 160 by 130 panel.
    EXPECT_EQ(panel->position(), point(640 - 160 - 40, 480 - 130 - 30));
    ASSERT_NE(panel->legend(), nullptr);
    EXPECT_EQ(panel->legend()->position(), panel->position() + point(14, 0));
    EXPECT_EQ(panel->legend()->size(), point(174, 130));
    storm::load_storms(0, true);
    EXPECT_EQ(storm::instance()->panel(), panel) << "one panel while one is open";

    // Each row's line is drawn in its track colour; the box's left corners fall outside the picture.
    const auto legend = storms_panel::draw_legend({174, 130});
    text_style style(1, 9, {0, 0, 0}, 1);
    const int h = style.measure("j|").y;
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        // Samples x 26 in the middle of row i; with a line height h of 12, row 3 is read at y = 3
        // + 2 * 15 + 6 = 39.
        const color4f c = legend->pixel(26, 3 + (i - 1) * (h + 3) + h / 2);
        const rgb_color want = storm_track_colour(i);
        EXPECT_NEAR(c.red, want.red / 65535.0, 0.04);
        EXPECT_NEAR(c.green, want.green / 65535.0, 0.04);
        EXPECT_NEAR(c.blue, want.blue / 65535.0, 0.04);
    }
    const color4f corner = legend->pixel(173, 129);
    EXPECT_NEAR(corner.green, 1.0, 0.04);
    EXPECT_NEAR(corner.red, 0.0, 0.04) << "the rounded right corner leaves the key green";
    const color4f left = legend->pixel(0, 0);
    EXPECT_NEAR(left.blue, 0.75, 0.04) << "pale yellow right up to the left edge";

    // Still open after 9.9 seconds and closed after 10.1, so it closes between the two.
    advance(9.9);
    EXPECT_EQ(storm::instance()->panel(), panel);
    advance(0.2);
    EXPECT_EQ(storm::instance()->panel(), nullptr) << "closed ten seconds later";
    storm::load_storms(0, false);
    EXPECT_EQ(storm::instance()->panel(), nullptr) << "start-up loads without the panel";
}

TEST_F(storm_test, the_refresh_rebuilds_the_icons_only_while_the_layer_is_wanted) {
    add_storm("1", "Alda");
    add_row("1", 0, now_, 10, -30, 3, 80);
    show_storms = true;
    overlay_flags = 0;
    storm::load_storms(0, false);
    // Loading sets overlay bit 0x10000 and queues one job; after another 3600 seconds a second job
    // is queued.
    EXPECT_TRUE(overlay_flags & 0x10000) << "the tracks are burnt into the tiles";
    ASSERT_EQ(jobs_.size(), 1u);
    advance(3600);
    EXPECT_EQ(jobs_.size(), 2u) << "every hour";
    std::vector<std::string> names = storm::instance()->icon_names();

    struct {
        bool shown, presentation, saver, rebuilt;
    } cases[] = {
        {true, false, false, true},
        {false, false, false, false},
        {false, true, false, false},
        {false, true, true, true},
    };
    // The icons are rebuilt only when the layer is shown, or when presentation mode and the
    // screen-saver storms are both on; a rebuild shows up as a new list of icon names.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << c.presentation << c.saver);
        show_storms = c.shown;
        presentation_mode = c.presentation;
        screen_saver_storms = c.saver;
        run_follow_ups();
        storm_layer* layer = storm::instance();
        layer->request_update();
        EXPECT_EQ(layer->icon_names() != names, c.rebuilt);
        names = layer->icon_names();
    }
    // Switching units and rebuilding gives new names, because the labels carry the wind in the
    // chosen unit.
    metric = true;
    storm::rebuild_icons();
    EXPECT_NE(storm::instance()->icon_names(), names) << "a change of units makes the labels again";
    // Unloading drops the layer instance, clears the overlay bit and removes every map icon.
    storm::unload_storms();
    EXPECT_EQ(storm::instance(), nullptr);
    EXPECT_FALSE(overlay_flags & 0x10000);
    EXPECT_TRUE(map_icons().empty());
}

}  // namespace
