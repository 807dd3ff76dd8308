/*
 * Tests map icons: named points on the globe that hold one entry per icon kind and are projected
 * through the view services on each update. An icon is shown only when an entry's display range
 * reaches the zoom position and the point lands inside the view. The fixture swaps in a flat
 * projection and a zoom value the test sets, so screen positions, depths and visibility follow
 * from plain arithmetic. City icons read their position from the cities table and take labels from
 * the place services. The nearest-place rule is checked separately over a small in-memory index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/icon_depth.h"
#include "imaging/map_icons.h"
#include "imaging/nearest_place.h"
#include "imaging/place_services.h"
#include "imaging/tests/controls_fixture.h"

namespace {

// Degrees-to-radians factor rounded to float precision; the projection divides angles by it to get
// degrees back.
const double k = static_cast<float>(3.14159265358979323846 / 180.0);

// A flat stand-in for the globe camera: longitude -80..80 spans the 640-pixel view, latitude 60..-60 its
// 480 rows; longitudes beyond +-90 are behind the globe. Depth grows with the radius.
bool flat_projection(double angle, double axis, double height, int& x, int& y, double& depth) {
    const double longitude = angle / k;
    const double latitude = 90 - std::atan2(axis, height) / k;
    // Longitudes past 90 either way fail, as a point behind the globe would, so such icons are
    // hidden.
    if (std::fabs(longitude) > 90) return false;
    // Longitude 80 gives x = 320 + 320 = 640 and latitude 60 gives y = 240 - 240 = 0, the view's
    // edges; radius 1 gives depth 20 and radius 1.1 gives 30.
    x = static_cast<int>(std::lround(320 + longitude * 4));
    y = static_cast<int>(std::lround(240 - latitude * 4));
    depth = 20 + (std::hypot(axis, height) - 1) * 100;
    return true;
}

std::unique_ptr<offscreen_image> solid(point size, const rgb_color& c) {
    auto image = std::make_unique<offscreen_image>();
    image->create_blank(size, 16, c);
    return image;
}

// The sprite is made with new and handed to an icon by add_map_icon_entry, which deletes it when
// it is replaced or removed; a sprite that no icon takes must be deleted by the caller.
icon_sprite* entry(sprite_world* world, icon_kind kind, int range, point size = {10, 8},
                   const rgb_color& c = {0xFFFF, 0, 0}) {
    auto* s = new icon_sprite(world, kind, range);
    s->set_image(solid(size, c));
    return s;
}

class map_icons_test : public controls_test::fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        view_services_.on_vector_to_screen = flat_projection;
        // The zoom position reads zoom_, so tests change the zoom by assigning it before
        // update_map_icons.
        view_services_.on_zoom_position = [this] { return zoom_; };
        // Restarts automatic naming so each test's first icon is l00001.
        set_map_icon_counter(0);
    }
    void TearDown() override {
        // Removal erases the map entry, so the loop takes begin() afresh until the map is empty.
        while (!map_icons().empty())
            remove_map_icon(map_icons().begin()->first);
        fixture::TearDown();
    }
    void add_city(const char* code, double latitude, double longitude) {
        db::statement s(db::get_connection());
        s.prepare("insert into cities (ccode, name, latitude, longitude) values (?, ?, ?, ?)");
        s.execute(std::make_tuple(code, code, latitude, longitude));
    }
    int zoom_ = 500;
};

// Index entries as the engine's place index holds them, with a single cell.
struct test_entry {
    // Nine bytes hold an eight-character code plus its terminator; snprintf cuts longer codes.
    char code[9] = {};
    double x = 0, y = 0, z = 0;
};
struct test_index {
    std::vector<test_entry> entries;
    // Every point maps to cell 0, so a search walks the whole list in insertion order.
    int cell_of(double, double) const { return 0; }
    int cell_count() const { return 1; }
    const std::vector<test_entry>& cell(int) const { return entries; }
    void add(const char* code, double latitude, double longitude) {
        test_entry e;
        std::snprintf(e.code, sizeof e.code, "%s", code);
        const double r = 3.14159265358979323846 / 180;
        // Unit-sphere position with y toward the north pole and z growing with eastward longitude;
        // (0, 0) gives (1, 0, 0).
        e.x = std::cos(latitude * r) * std::cos(longitude * r);
        e.y = std::sin(latitude * r);
        e.z = std::cos(latitude * r) * std::sin(longitude * r);
        entries.push_back(e);
    }
};

}  // namespace

TEST_F(map_icons_test, automatic_names_count_up_with_at_least_five_digits) {
    // Names are "l" plus the counter, zero-padded to five digits; past 99999 the number simply
    // grows, giving l100000.
    EXPECT_EQ(add_map_icon({0, 0}, 1.0), "l00001");
    EXPECT_EQ(add_map_icon({0, 0}, 1.0), "l00002");
    set_map_icon_counter(99999);
    EXPECT_EQ(add_map_icon({0, 0}, 1.0), "l100000");
    map_icon* icon = find_map_icon("l00001");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->shown) << "no entry: hidden";
    EXPECT_EQ(icon->display_range, 0);
    EXPECT_FALSE(icon->labelled);
}

TEST_F(map_icons_test, shown_by_display_range_zoom_and_view_with_both_edges_inside) {
    const struct {
        double longitude, latitude;
        int range, zoom;
        bool shown;
        bool hit;
    } cases[] = {
        {0, 0, 500, 500, true, true},    // range equal to the zoom position: shown
        {0, 0, 499, 500, false, false},  // below it: hidden
        {0, 0, 1000, 1, true, true},        {0, 0, 0, 1, false, false},  // range 0 is never shown
        {80, 0, 1000, 1, true, true},       // x = width: inside (the entry straddles the edge)
        {0, -60, 1000, 1, true, true},      // y = height
        {-80, 60, 1000, 1, true, true},     // (0, 0)
        {80.25, 0, 1000, 1, false, false},  // one pixel beyond the right edge
        {0, -60.25, 1000, 1, false, false}, {120, 0, 1000, 1, false, false},  // behind the globe
    };
    // An icon is shown when its entry's range is nonzero and at least the zoom position, and its
    // point projects within 0..640 by 0..480 with the edges included; 80.25 degrees east lands on
    // x = 641 and is hidden.
    for (const auto& c : cases) {
        zoom_ = c.zoom;
        const std::string name = add_map_icon({c.longitude, c.latitude}, 1.0);
        icon_sprite* e = entry(&world_, icon_kind::volcano, c.range);
        add_map_icon_entry(name, e);
        update_map_icons();
        map_icon* icon = find_map_icon(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(icon->shown, c.shown);
        EXPECT_EQ(e->visible(), c.shown);
        EXPECT_EQ(e->qt_sprite() != nullptr, c.shown) << "hidden icons hold no compositor sprite";
        if (c.shown) {
            EXPECT_EQ(icon->screen, point(static_cast<int>(std::lround(320 + c.longitude * 4)),
                                          static_cast<int>(std::lround(240 - c.latitude * 4))));
        }
        // The entry sits centred on the point (no label), drawn at half size for depth 20.
        const point probe = icon->screen;
        // A hidden entry is not hit, even at its icon's last screen point.
        EXPECT_EQ(world_.hit_test(probe) == e, c.hit);
        EXPECT_EQ(world_.track_hover(probe) == e, c.hit);
        remove_map_icon(name);
    }
}

TEST_F(map_icons_test, icons_hide_and_come_back_as_the_zoom_changes) {
    zoom_ = 1;
    const std::string name = add_map_icon({10, 10}, 1.0);
    icon_sprite* e = entry(&world_, icon_kind::buoy, 300);
    add_map_icon_entry(name, e);
    const point at = find_map_icon(name)->screen;
    // 0x7C00 is full red with the flag clear in the 16-bit format, the entry's colour; 0 means
    // nothing is drawn there.
    EXPECT_EQ(pixel_at(at), 0x7C00);
    // Zoom 301 exceeds the entry's range of 300, so the next update hides it and releases its
    // compositor sprite.
    zoom_ = 301;
    update_map_icons();
    EXPECT_EQ(e->qt_sprite(), nullptr);
    EXPECT_EQ(pixel_at(at), 0);
    zoom_ = 300;
    update_map_icons();
    EXPECT_EQ(pixel_at(at), 0x7C00);
    // Raising the entry's range shows it again at a farther zoom.
    zoom_ = 600;
    update_map_icons();
    // Setting the range re-evaluates the icon at once, so it shows without another update.
    set_map_icon_entry_range(name, icon_kind::buoy, 600);
    EXPECT_TRUE(find_map_icon(name)->shown);
    EXPECT_EQ(find_map_icon(name)->display_range, 600);
}

TEST_F(map_icons_test, an_entry_added_to_a_hidden_icon_is_drawn) {
    const std::string name = add_map_icon({10, 10}, 1.0);
    add_map_icon_entry(name, entry(&world_, icon_kind::volcano, 300));
    zoom_ = 900;
    update_map_icons();
    zoom_ = 1;
    add_map_icon_entry(name, entry(&world_, icon_kind::iceberg, 300, {10, 8}, {0, 0, 0xFFFF}));
    // The hidden icon had given up its compositor sprites; the placement makes them again.
    const point at = find_map_icon(name)->screen;
    // Two entries sit left and right of the point, so the red one shows to the left and the blue
    // one (0x001F) to the right.
    EXPECT_EQ(pixel_at(at + point(-3, -2)), 0x7C00);
    EXPECT_EQ(pixel_at(at + point(3, -2)), 0x001F);
}

TEST_F(map_icons_test, entries_of_one_kind_replace_each_other_and_the_last_one_takes_the_icon) {
    add_city("PAR", 48.85, 2.35);
    // add_city_icon reads the city's position from the cities table.
    EXPECT_TRUE(add_city_icon("PAR", icon_kind::weather_city));
    const std::size_t sprites = world_.sprites().size();
    add_map_icon_entry("PAR", entry(&world_, icon_kind::weather_city, 100));
    add_map_icon_entry("PAR", entry(&world_, icon_kind::weather_city, 200));
    map_icon* icon = find_map_icon("PAR");
    ASSERT_EQ(icon->entries.size(), 1u);
    // value() reads 200, the second entry's range, so the second entry replaced the first.
    EXPECT_EQ(icon->entries[0]->value(), 200);
    EXPECT_EQ(world_.sprites().size(), sprites + 1) << "the first entry was deleted";
    EXPECT_FALSE(add_city_icon("PAR", icon_kind::weather_city)) << "it has an entry of that kind";
    EXPECT_TRUE(add_city_icon("PAR", icon_kind::webcam_city));
    add_map_icon_entry("PAR", entry(&world_, icon_kind::webcam_city, 50));
    remove_map_icon_entry("PAR", icon_kind::weather_city);
    ASSERT_NE(find_map_icon("PAR"), nullptr);
    // The icon's range follows its remaining entries, here the webcam entry's 50.
    EXPECT_EQ(find_map_icon("PAR")->display_range, 50);
    remove_map_icon_entry("PAR", icon_kind::webcam_city);
    // Removing the last entry removes the icon and its sprites with it.
    EXPECT_EQ(find_map_icon("PAR"), nullptr);
    EXPECT_EQ(world_.sprites().size(), sprites);
    EXPECT_TRUE(add_city_icon("PAR", icon_kind::weather_city)) << "made anew";
    ASSERT_NE(find_map_icon("PAR"), nullptr);
    EXPECT_TRUE(find_map_icon("PAR")->labelled);
    EXPECT_FALSE(add_city_icon("NONE", icon_kind::weather_city));
    // Unknown names change nothing and take no sprite.
    icon_sprite* stray = entry(&world_, icon_kind::volcano, 10);
    add_map_icon_entry("NONE", stray);
    remove_map_icon_entry("NONE", icon_kind::volcano);
    set_map_icon_entry_range("NONE", icon_kind::volcano, 5);
    move_map_icon("NONE", {1, 1});
    EXPECT_EQ(set_map_icon_text("NONE", "x", {0, 0}), nullptr);
    // stray was never taken by an icon, so the test deletes it.
    delete stray;
}

TEST_F(map_icons_test, a_database_error_makes_no_city_icon) {
    db::statement drop(db::get_connection());
    drop.prepare("drop table cities");
    drop.execute();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(add_city_icon("PAR", icon_kind::weather_city));
    // The failed query is reported on standard error.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(find_map_icon("PAR"), nullptr);
}

TEST_F(map_icons_test, entries_are_arranged_around_the_point) {
    const std::string one = add_map_icon({0, 0}, 1.0);
    icon_sprite* lone = entry(&world_, icon_kind::earthquake, 1000, {10, 8});
    add_map_icon_entry(one, lone);
    // A single entry's offset is (-w/2, -h/2) = (-10/2, -8/2).
    EXPECT_EQ(lone->offset(), point(-5, -4)) << "centred on the point";
    const std::string two = add_map_icon({20, 0}, 1.0);
    icon_sprite* first = entry(&world_, icon_kind::earthquake, 1000, {10, 8});
    icon_sprite* second = entry(&world_, icon_kind::storm, 1000, {12, 6});
    // Two entries meet at the point: the first at (-w, -h) = (-10, -8) and the second at (0, -h) =
    // (0, -6).
    add_map_icon_entry(two, first);
    add_map_icon_entry(two, second);
    EXPECT_EQ(first->offset(), point(-10, -8)) << "left of and above the point";
    EXPECT_EQ(second->offset(), point(0, -6)) << "right of and above it";
    EXPECT_EQ(first->position(), find_map_icon(two)->screen);
    // A labelled city icon's single entry sits above the point, the label hangs below it.
    add_city("OSL", 10, -20);
    places().city_label = [](const std::string& code, const std::string&, std::string& text, double&,
                             double&) {
        text = code == "OSL" ? "Oslo" : "";
        return code == "OSL";
    };
    ASSERT_TRUE(add_city_icon("OSL", icon_kind::weather_city));
    icon_sprite* city = entry(&world_, icon_kind::weather_city, 1000, {10, 8});
    add_map_icon_entry("OSL", city);
    // Traced: y = -8 + (8 - 8 * 0.75) / 2 = -8 + 1 = -7, while x stays -10/2.
    EXPECT_EQ(city->offset(), point(-5, -7)) << "above the point, less half the shrink of its 0.75 scale";
    map_icon* icon = find_map_icon("OSL");
    ASSERT_NE(icon->label, nullptr);
    // The label's top sits on the point and it is centred across it.
    EXPECT_EQ(icon->label->offset().y, 0);
    EXPECT_EQ(icon->label->offset().x, -icon->label->size().x / 2);
    EXPECT_EQ(icon->label->position(), icon->screen);
}

TEST_F(map_icons_test, depth_gives_layer_and_scale_only_ground_kinds_scale) {
    // Across these points the layer falls by 250 per unit of depth: 11000 at 0, 6000 at 20 and
    // 1000 at 40.
    EXPECT_EQ(layer_for_depth(0), 11000);
    EXPECT_EQ(layer_for_depth(40), 1000);
    EXPECT_EQ(layer_for_depth(20), 6000);
    EXPECT_FLOAT_EQ(scale_for_depth(0), 0.5f);
    EXPECT_FLOAT_EQ(scale_for_depth(20), 0.75f);
    EXPECT_FLOAT_EQ(scale_for_depth(60), 1.0f);
    const struct {
        icon_kind kind;
        bool scales;
    } kinds[] = {{icon_kind::weather_city, true}, {icon_kind::webcam_city, false}, {icon_kind::volcano, true},
                 {icon_kind::iceberg, true},      {icon_kind::reserved, true},     {icon_kind::buoy, true},
                 {icon_kind::earthquake, false},  {icon_kind::wildfire, false},    {icon_kind::label, false},
                 {icon_kind::storm, false}};
    for (const auto& c : kinds) {
        const std::string name = add_map_icon({0, 0}, 1.0);
        icon_sprite* e = entry(&world_, c.kind, 1000);
        add_map_icon_entry(name, e);
        // Every entry here is at depth 20 and so on layer 6000; only the kinds listed as scaling
        // take the 0.75 scale, and the rest stay at 1.
        EXPECT_EQ(e->layer(), 6000);
        EXPECT_FLOAT_EQ(e->scale(), c.scales ? 0.75f : 1.0f) << static_cast<int>(c.kind);
        remove_map_icon(name);
    }
    // Nearer icons (higher radius here) get lower layers and larger scales on the next frame.
    const std::string near_name = add_map_icon({0, 0}, 1.1);
    add_map_icon_entry(near_name, entry(&world_, icon_kind::weather_city, 1000));
    map_icon* icon = find_map_icon(near_name);
    // Radius 1.1 gives depth 20 + 0.1 * 100 = 30 in the flat projection.
    EXPECT_EQ(icon->layer, layer_for_depth(30));
    move_map_icon(near_name, {5, 5});
    update_map_icons();
    // Moving to (5, 5) gives x = 320 + 20 and y = 240 - 20 after the next update.
    EXPECT_EQ(icon->screen, point(340, 220));
}

TEST_F(map_icons_test, labels_and_their_clicks) {
    add_city("PAR", 48.85, 2.35);
    std::string observation;
    places().nearest_observation = [](double longitude, double latitude, double max) {
        // City icons ask for the nearest observation within 1,000,000 metres of the city's own
        // coordinates.
        EXPECT_DOUBLE_EQ(max, 1000000.0);
        return std::fabs(latitude - 48.85) < 0.01 && std::fabs(longitude - 2.35) < 0.01 ? std::string("LFPG")
                                                                                        : std::string();
    };
    places().city_label = [&](const std::string& code, const std::string& obs, std::string& text, double&,
                              double&) {
        observation = obs;
        text = code + " 21C";
        return true;
    };
    place_match selected;
    places().select_city = [&](const place_match& p) { selected = p; };
    ASSERT_TRUE(add_city_icon("PAR", icon_kind::weather_city));
    // The observation code found is kept as label_code and passed to city_label as its second
    // argument.
    EXPECT_EQ(find_map_icon("PAR")->label_code, "LFPG");
    add_map_icon_entry("PAR", entry(&world_, icon_kind::weather_city, 1000));
    EXPECT_EQ(observation, "LFPG");
    sprite* label = find_map_icon("PAR")->label.get();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->visible());
    // Clicking the label selects the city; the match's y is the sine of its latitude, as on the
    // unit sphere.
    label->mouse_down({});
    EXPECT_EQ(selected.code_text(), "PAR");
    EXPECT_NEAR(selected.y, std::sin(48.85 * 3.14159265358979 / 180), 1e-6);
    // set_map_icon_text replaces the label with a plain one.
    sprite* text = set_map_icon_text("PAR", "Paris", {0, 12});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(find_map_icon("PAR")->label.get(), text);
    // The offset given is used as it stands.
    EXPECT_EQ(text->offset().y, 12);
    // A rebuild makes city labels again.
    rebuild_map_icons();
    EXPECT_NE(find_map_icon("PAR")->label.get(), nullptr);
    // The rebuilt city label takes its own placement, not the offset of 12.
    EXPECT_NE(find_map_icon("PAR")->label->offset().y, 12);
}

TEST(nearest_place_rule, nearest_within_the_distance_and_an_early_stop_within_a_metre) {
    test_index index;
    index.add("FAR", 10, 10);
    index.add("NEAR", 0.1, 0.1);
    index.add("EXACT", 0, 4e-6);  // about 0.45 m east of (0, 0)
    index.add("LATER", 0, 0);
    // Metres per degree along the equator, using the WGS 84 equatorial radius.
    const double metre_per_degree = 6378137.0 * 3.14159265358979323846 / 180;
    const struct {
        double longitude, latitude, max;
        const char* code;
    } cases[] = {
        {0, 0, 1e7, "EXACT"},  // within 1 m: the walk stops, LATER is never taken
        {0.1, 0.1, 1e7, "NEAR"},
        {0.1, 0.1, 1.0, "NEAR"},  // the same point twice: distance 0, never NaN
        {8, 8, 1e7, "FAR"},
        {0, -1, metre_per_degree * 0.999, ""},       // nothing inside the distance (EXACT is 1 degree away)
        {0, -1, metre_per_degree * 1.001, "LATER"},  // no early stop this far away: the nearest wins
    };
    // Entries are walked in order and the first one within 1 m ends the search, so EXACT wins at
    // (0, 0) although LATER lies exactly there; farther away every entry is compared and the
    // closest within max wins, which at (0, -1) is LATER, since EXACT is slightly farther.
    for (const auto& c : cases) {
        const place_match m = nearest_place(index, c.longitude, c.latitude, c.max);
        EXPECT_EQ(m.code_text(), c.code) << c.longitude << "," << c.latitude;
    }
    test_index empty;
    // An index with no entries gives an empty match.
    EXPECT_TRUE(nearest_place(empty, 0, 0, 1e9).empty());
}
