// Overlays burnt into tiny 16-bit tiles from a real database: the exact texels each painter writes, edge
// points that must not be written past the raster, and which painters each tile kind receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/sun_position.h"
#include "engine/tests/border_rings.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "imaging/offscreen_image.h"
#include "imaging/text_rasteriser.h"
#include "platform/media/pixel_buffer.h"
#include "store/label_import.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

// Each channel takes 5 bits, red at bit 10, green at 5 and blue at 0, here 10 of 31 each; bit 15
// stays clear for the city mark (0x8000 | grey).
constexpr std::uint16_t grey = (10 << 10) | (10 << 5) | 10;  // a mid grey background word

std::uint16_t word_of(const rgb_color& c) {
    return media::pack_555(c);
}

class overlay_test : public ::testing::Test {
  protected:
    // Each test builds the schema in its own temporary database, and manual_sun is cleared so that
    // the shading painter acts.
    void SetUp() override {
        create_schema(db::get_connection());
        manual_sun = false;
    }
    // Closes the connections so the temporary database is not held open, and puts the process-wide
    // sun settings back.
    void TearDown() override {
        db::close_all_connections();
        manual_sun = false;
        sun_direction = float3{};
    }
    static void exec(const std::string& sql) { db::get_connection().exec(sql); }
    // The ring goes in as a blob built by ring_blob from longitude-latitude pairs; minlat -90 and
    // maxlat 90 make each border span every latitude.
    static void add_border(int type, const std::vector<float>& lon_lat) {
        std::istringstream blob(ring_blob(lon_lat));
        db::get_connection().execute(
            "insert into borders (type, minlat, maxlat, ring) values (?, -90, 90, ?)",
            std::make_tuple(type, std::ref(blob)));
    }

    // A width x height tile covering longitudes [0, width) and latitudes (0, height]: one degree a texel.
    void make_tile(int width, int height) {
        image_.create_blank({width, height}, 16, {0, 0, 0});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, grey);
        // In the order west, south, east, north, matching the one-degree-per-texel layout
        // described above.
        extent_ = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    }
    overlay_target target(tile_kind kind, int level) { return overlay_target(image_, kind, level, extent_); }
    std::uint16_t at(int x, int y) const {
        // Texels are stored high byte first, 2 bytes per texel, with rows row_bytes apart.
        const std::uint8_t* p = image_.pixels() + y * image_.row_bytes() + 2 * x;
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    void set(int x, int y, std::uint16_t w) {
        std::uint8_t* p = image_.pixels() + y * image_.row_bytes() + 2 * x;
        p[0] = static_cast<std::uint8_t>(w >> 8);
        p[1] = static_cast<std::uint8_t>(w);
    }
    // Every texel that differs from the background, as (x, y, word).
    std::vector<std::vector<int>> changed() const {
        // Collected row by row, then by column, which is the order the border cases sort their
        // expectations into.
        std::vector<std::vector<int>> out;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                if (at(x, y) != grey) out.push_back({x, y, at(x, y)});
        return out;
    }

    // The shading tests set the night side's darkness.
    view_state_kept view_state_;
    test_support::temp_database database_;
    offscreen_image image_;
    overlay_extent extent_;
};

TEST_F(overlay_test, point_painters_write_exact_texels_and_never_past_the_edges) {
    struct point_case {
        const char* what;
        const char* sql;
        int level;
        void (*paint)(db::connection&, const overlay_target&);
        std::vector<std::vector<int>> expected;
    };
    // Rows count down from latitude 4, so a city at latitude 2.5 and longitude 3.5 lands at x 3, y
    // 1. The east edge (longitude 8) is skipped, while the north edge (latitude 4) is row 0.
    // 0x7C00 is full red with no other bits. At level 1 only every eighth fire is drawn: of 16
    // fires, the 8th and 16th, at longitude 7.5 on rows 0 and 1.
    const std::vector<point_case> cases = {
        {"city keeps its colour and gains the mark",
         "insert into cities (ccode, latitude, longitude) values ('a', 2.5, 3.5)",
         2,
         paint_cities,
         {{3, 1, 0x8000 | grey}}},
        {"city on the east and north edges: the north one is inside, the east one is skipped",
         "insert into cities (ccode, latitude, longitude) values ('a', 4, 8), ('b', 4, 1)",
         2,
         paint_cities,
         {{1, 0, 0x8000 | grey}}},
        {"fire is pure red",
         "insert into fires (lat, lon) values (1.5, 6.5)",
         2,
         paint_fires,
         {{6, 2, 0x7C00}}},
        {"fire on the east edge is skipped",
         "insert into fires (lat, lon) values (1.5, 8)",
         2,
         paint_fires,
         {}},
        {"fire on the south edge is outside the query",
         "insert into fires (lat, lon) values (0, 3)",
         2,
         paint_fires,
         {}},
        {"every eighth fire at level 1",
         "insert into fires (lat, lon) values (3.5, 0.5), (3.5, 1.5), (3.5, 2.5), (3.5, 3.5), (3.5, 4.5), "
         "(3.5, 5.5), (3.5, 6.5), (3.5, 7.5), (2.5, 0.5), (2.5, 1.5), (2.5, 2.5), (2.5, 3.5), (2.5, 4.5), "
         "(2.5, 5.5), (2.5, 6.5), (2.5, 7.5)",
         1,
         paint_fires,
         {{7, 0, 0x7C00}, {7, 1, 0x7C00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are emptied and the tile is rebuilt for each case, so no earlier point shows
        // up in later results.
        exec("delete from cities; delete from fires");
        make_tile(8, 4);
        exec(c.sql);
        c.paint(db::get_connection(), target(tile_kind::base, c.level));
        EXPECT_EQ(changed(), c.expected);
    }
}

TEST_F(overlay_test, level_zero_draws_every_tenth_fire) {
    // A 20 x 1 tile with one fire per degree; at level 0 only the 10th and 20th are drawn, at x 9
    // and 19.
    make_tile(20, 1);
    for (int i = 0; i < 20; ++i)
        db::get_connection().execute("insert into fires (lat, lon) values (0.5, ?)",
                                     std::make_tuple(i + 0.5));
    paint_fires(db::get_connection(), target(tile_kind::base, 0));
    EXPECT_EQ(changed(), (std::vector<std::vector<int>>{{9, 0, 0x7C00}, {19, 0, 0x7C00}}));
}

TEST_F(overlay_test, borders_by_kind_and_flag) {
    // A line from longitude 1 to 6 fills x 1 to 6 inclusive on the row its latitude falls in.
    add_border(0, {1, 3.5f, 6, 3.5f});        // row 0
    add_border(1, {1, 2.5f, 6, 2.5f});        // row 1
    add_border(2, {1, 1.5f, 6, 1.5f, 7.0f});  // row 2, with an odd trailing float
    // Types 0, 1 and 2 are drawn in the country, state and plate colours.
    const std::uint16_t country = word_of({0x1999, 0x1999, 0x1999});
    const std::uint16_t state = word_of({0x3333, 0x3333, 0x3333});
    const std::uint16_t plate = word_of({0xBFFF, 0, 0});
    struct border_case {
        const char* what;
        tile_kind kind;
        int flags;
        std::vector<int> rows;  // rows holding a line from x 1 to 6
        std::vector<std::uint16_t> words;
    };
    // In these cases 0x100 selects country, 0x200 state and 0x400 plate borders. Sea-temperature
    // tiles take only the plate bit, even when the country bit is also set, and fine-base tiles
    // take no borders at all.
    const std::vector<border_case> cases = {
        {"base, all types", tile_kind::base, 0x700, {0, 1, 2}, {country, state, plate}},
        {"base, state borders only", tile_kind::base, 0x200, {1}, {state}},
        {"sea temperature with country and plate bits gets plates only", tile_kind::sst, 0x500, {2}, {plate}},
        {"near real time, country", tile_kind::near_real_time, 0x100, {0}, {country}},
        {"fine base gets none", tile_kind::fine_base, 0x700, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_tile(8, 4);
        paint_borders(db::get_connection(), target(c.kind, 0), c.flags);
        std::vector<std::vector<int>> expected;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            for (int x = 1; x <= 6; ++x)
                expected.push_back({x, c.rows[i], c.words[i]});
        // Sorted by row, then by column, to match changed().
        std::sort(expected.begin(), expected.end(),
                  [](auto& a, auto& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
        EXPECT_EQ(changed(), expected);
    }
}

// At level 3 the same kind of line is drawn two texels thick: it covers rows 0 and 1 and runs one
// texel further east, from x 1 to x 4.
TEST_F(overlay_test, band_tiles_draw_two_texel_lines) {
    add_border(0, {1, 3.5f, 3, 3.5f});
    make_tile(8, 4);
    paint_borders(db::get_connection(), target(tile_kind::base, 3), 0x100);
    const std::uint16_t w = word_of({0x1999, 0x1999, 0x1999});
    EXPECT_EQ(changed(),
              (std::vector<std::vector<int>>{
                  {1, 0, w}, {2, 0, w}, {3, 0, w}, {4, 0, w}, {1, 1, w}, {2, 1, w}, {3, 1, w}, {4, 1, w}}));
}

TEST_F(overlay_test, storm_categories_map_to_colours_and_out_of_table_ones_are_clamped) {
    struct category_case {
        int category;
        int index;
    };
    for (auto c : std::vector<category_case>{
             {0, 0}, {3, 3}, {7, 7}, {8, 3}, {9, 4}, {12, 7}, {13, 3}, {14, 4}, {17, 7}, {30, 7}, {-4, 0}}) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(storm_colour_index(c.category), c.index);
    }
}

TEST_F(overlay_test, storm_track_joins_observed_points_and_marks_predictions_with_a_cross) {
    exec("insert into storms (id) values ('7')");
    // Observed (0.5, 3.5) then (4.5, 3.5) category 3; a predicted point at (9.5, 9.5) category 9.
    exec(
        "insert into storm_stats (id, prediction, cat, lon, lat) values (7, 0, 1, 0.5, 13.5), "
        "(7, 0, 3, 4.5, 13.5), (7, 1, 9, 9.5, 9.5)");
    // On this 16 x 16 tile latitude 13.5 falls on row 2 and latitude 9.5 on row 6, so the observed
    // points sit at x 0 and 4 and the prediction at x 9.
    make_tile(16, 16);
    paint_storms(db::get_connection(), target(tile_kind::base, 1));
    const std::uint16_t red = word_of({0xFFFF, 0, 0});
    const std::uint16_t pink = word_of({0xFFFF, 0x7FFF, 0x7FFF});
    for (int x = 0; x <= 5; ++x)
        EXPECT_EQ(at(x, 2), red) << x;  // the observed leg, 2 texels thick
    EXPECT_EQ(at(9 - 4, 6), pink);      // the cross's left arm (d = 4 at level 1)
    EXPECT_EQ(at(9 + 4, 6), pink);
    EXPECT_EQ(at(9, 6 - 4), pink);
    EXPECT_EQ(at(9, 6 + 4), pink);
    // (7, 4) lies between the last observed texel (4, 2) and the prediction (9, 6), so grey there
    // means no line joins them.
    EXPECT_EQ(at(7, 4), grey);  // the prediction is not joined to the track
}

TEST_F(overlay_test, storms_outside_the_tile_draw_nothing) {
    exec("insert into storms (id) values ('7')");
    // Both points lie at longitudes 50 and 60, well east of the 8-degree tile, and latitude 50 is
    // north of it as well.
    exec(
        "insert into storm_stats (id, prediction, cat, lon, lat) values (7, 0, 1, 50, 50), (7, 0, 3, 60, "
        "50)");
    make_tile(8, 4);
    paint_storms(db::get_connection(), target(tile_kind::base, 1));
    EXPECT_TRUE(changed().empty());
}

TEST_F(overlay_test, iceberg_tracks_only_south_of_forty_degrees) {
    const double now = 2460000;
    // Two positions of one iceberg, both before `now`, at latitude -42.5 and longitudes 1.5 and
    // 5.5.
    exec(
        "insert into icebergs (id, lat, lon, jtime) values ('b', -42.5, 1.5, 2459999), ('b', -42.5, 5.5, "
        "2459998)");
    make_tile(8, 4);
    paint_icebergs(db::get_connection(), target(tile_kind::base, 0), now);
    EXPECT_TRUE(changed().empty()) << "a tile north of 40 S";

    // On the tile from 44 S to 40 S, latitude -42.5 falls on row 2, and the track joins x 1 to x
    // 5.
    extent_ = {0, -44, 8, -40};
    paint_icebergs(db::get_connection(), target(tile_kind::base, 0), now);
    const std::uint16_t w = word_of({0xA665, 0, 0xA665});
    std::vector<std::vector<int>> expected;
    for (int x = 1; x <= 5; ++x)
        expected.push_back({x, 2, w});
    EXPECT_EQ(changed(), expected);
}

TEST_F(overlay_test, shading_darkens_the_night_side_keeps_the_city_mark_and_skips_a_manual_sun) {
    make_tile(4, 2);
    // The tile spans 0.4 by 0.2 degrees, so all 4 x 2 texels share nearly the same normal.
    extent_ = {-0.2, -0.1, 0.2, 0.1};  // around longitude 0, where the normal is (-1, 0, 0)
    set(1, 1, 0x8000 | grey);
    shadow_darkness_f = 0.5f;
    // A darkness of 0.5 halves each 5-bit channel of grey, from 10 to 5.
    const std::uint16_t dark = (5 << 10) | (5 << 5) | 5;

    // The normal is opposite this direction, so nothing is darkened; darkening happens only when a
    // texel's normal lines up with sun_direction.
    sun_direction = float3{1, 0, 0};  // the night side faces away from these texels
    paint_sun_shading(target(tile_kind::base, 2));
    EXPECT_EQ(at(0, 0), grey);

    manual_sun = true;
    sun_direction = float3{-1, 0, 0};
    paint_sun_shading(target(tile_kind::base, 2));
    EXPECT_EQ(at(0, 0), grey) << "the compositor shades live instead";

    manual_sun = false;
    paint_sun_shading(target(tile_kind::base, 2));
    EXPECT_EQ(at(0, 0), dark);
    EXPECT_EQ(at(3, 0), dark);
    // The city mark bit survives, while the colour under it is darkened like its neighbours.
    EXPECT_EQ(at(1, 1), 0x8000 | dark);
}

// Shading burnt into tiles at the December solstice: the Arctic stays in night and the Antarctic in day
// round the whole circle of longitudes.
TEST_F(overlay_test, burnt_in_shading_keeps_polar_night_and_midnight_sun) {
    shadow_darkness_f = 0.5f;
    const std::uint16_t dark = (5 << 10) | (5 << 5) | 5;
    // This is the same December solstice moment as the exact solstice case in the sun position
    // tests.
    sun_direction = sun_direction_at(2461395.5);  // 21 December 2026, 00:00 UTC
    const struct {
        const char* what;
        double south, north;
        std::uint16_t expected;
    } cases[] = {{"arctic", 80, 90, dark}, {"antarctic", -90, -80, grey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 36 columns over 360 degrees means one texel every 10 degrees, so the check goes round
        // the whole circle of longitudes.
        make_tile(36, 4);
        extent_ = {-180, c.south, 180, c.north};
        paint_sun_shading(target(tile_kind::base, 1));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 36; ++x)
                ASSERT_EQ(at(x, y), c.expected) << x << "," << y;
    }
}

TEST_F(overlay_test, burn_runs_the_painters_of_each_kind) {
    // At 2 texels per degree of longitude and 10 per degree of latitude down from 70 N, the city
    // lands at x 2, y 19 (19.5 cut) and the fire at x 4, y 18 (18.5 cut).
    exec("insert into cities (ccode, latitude, longitude) values ('a', 68.05, 1)");
    exec("insert into fires (lat, lon) values (68.15, 2)");
    struct kind_case {
        const char* what;
        tile_kind kind;
        int pending;
        bool city;
        bool fire;
    };
    const std::vector<kind_case> cases = {
        {"base without pending bits still gets cities", tile_kind::base, 0, true, false},
        {"base with fires", tile_kind::base, overlay::fires, true, true},
        {"fine base with fires", tile_kind::fine_base, overlay::fires, true, true},
        {"near real time gets no fires", tile_kind::near_real_time, overlay::fires, true, false},
        {"sea temperature gets no cities", tile_kind::sst, overlay::fires, false, false},
        {"clouds get nothing", tile_kind::clouds, overlay::fires, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Level 3, column 4, row 4: longitudes 0 to 45, latitudes 70 to 65, scaled onto 90 x 50 texels.
        tile_address a(c.kind, 3, 4, 4, 90, 50);
        // The tile starts black, so the fire texel can be tested for exactly 0x7C00 and the city
        // for bit 15 alone.
        image_.create_blank({90, 50}, 16, {0, 0, 0});
        burn_overlays(image_, a, c.pending);
        const std::uint8_t* city = image_.pixels() + 19 * image_.row_bytes() + 2 * 2;
        const std::uint8_t* fire = image_.pixels() + 18 * image_.row_bytes() + 2 * 4;
        EXPECT_EQ((city[0] & 0x80) != 0, c.city);
        EXPECT_EQ(fire[0] == 0x7C && fire[1] == 0, c.fire);
    }
}

// The label painter against the rasteriser called directly with what each row should give it.
class label_test : public overlay_test {
  protected:
    void SetUp() override {
        overlay_test::SetUp();
        // FreeType is needed by the rasteriser that the label painter and the reference both use.
        freetype_init();
        // The colours are packed words: 'shadowed' is 0xFFFF00FF, and its dropshadow column pairs
        // with the (0.05, 0.05) offset the reference draws with, together with tracking 1;
        // 'spaced' adds a leading of 9.
        exec(
            "insert into tx_context (id, font, size, color, leading, tracking, dropshadow) values "
            "('white', 'Arial.ttf', 14, 4294967295, 0, 0, 0), "
            "('shadowed', 'Arial.ttf', 14, 4294902015, 0, 1, 3276850), "
            "('spaced', 'Arial.ttf', 14, 4294967295, 9, 0, 0)");
    }
    void TearDown() override {
        freetype_done();
        overlay_test::TearDown();
    }

  public:
    // The numbers go in as text, so the painter's own parsing is exercised; the level is always 1.
    static void add_label(const std::string& text, const std::string& context, int type,
                          const std::string& lat, const std::string& lon, const std::string& size_lat,
                          const std::string& size_lon, const std::string& rotation) {
        db::get_connection().execute(
            "insert into tx_overlay (otext, context, type, level, centerlat, centerlon, sizelat, sizelon, "
            "rotation) values (?, ?, ?, 1, ?, ?, ?, ?, ?)",
            std::make_tuple(text, context, type, lat, lon, size_lat, size_lon, rotation));
    }
    // The texels of a 64 x 32 tile after the painter, and after the rasteriser drawing `text` directly.
    std::vector<std::uint16_t> painted(label_class labels) {
        make_tile(64, 32);
        paint_labels(db::get_connection(), target(tile_kind::base, 3), labels);
        return texels();
    }
    std::vector<std::uint16_t> reference(const std::string& text, std::uint32_t colour, float lat, float lon,
                                         float size_lat, float size_lon, float degrees, vec2f shadow = {},
                                         int tracking = 0, int leading = 0) {
        make_tile(64, 32);
        font_style style("Arial.ttf", 14, color4f::from_packed(colour), 0, false, shadow);
        style.tracking = static_cast<std::int16_t>(tracking);
        style.leading = static_cast<std::int16_t>(leading);
        // Degrees are turned into radians, and the position and size are given longitude first.
        // Comparing whole texel vectors makes any difference in text, colour, rotation, shadow,
        // tracking or leading fail.
        tile_text_painter p(image_.pixels(), image_.row_bytes(), 64, 32, 32, 32, 0, 64,
                            degrees * (pi_f / 180.0f), vec2f(lon, lat), vec2f(size_lon, size_lat));
        p.draw_text(text, style);
        return texels();
    }
    std::vector<std::uint16_t> texels() const {
        std::vector<std::uint16_t> out;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                out.push_back(at(x, y));
        return out;
    }
    std::vector<std::uint16_t> untouched() {
        make_tile(64, 32);
        return texels();
    }
};

TEST_F(label_test, labels_reach_the_rasteriser_with_their_row_values) {
    struct label_case {
        const char* what;
        std::vector<std::vector<std::string>>
            rows;  // text, context, type, lat, lon, size lat, size lon, rotation
        label_class labels;
        std::function<std::vector<std::uint16_t>(label_test&)> expected;
    };
    // The type column picks the class: 1 is country and 0 is ocean. UTF-8 is turned into single
    // Latin-1 bytes, so "Été" becomes 0xC9 't' 0xE9, and a three-byte euro sign is dropped. A zero
    // size, a box on the east side, or a row with an unparsable number draws nothing, but a bad
    // number costs only its own row.
    const std::vector<label_case> cases = {
        {"a plain label",
         {{"AB", "white", "1", "16", "32", "12", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0); }},
        {"rotated, shadowed, with tracking",
         {{"Sea", "shadowed", "0", "15", "30", "10", "36", "20"}},
         label_class::ocean,
         [](label_test& t) {
             return t.reference("Sea", 0xFFFF00FF, 15, 30, 10, 36, 20, vec2f(0.05f, 0.05f), 1);
         }},
        {"two lines spaced by the style's leading",
         {{"AB\nCD", "spaced", "1", "16", "32", "24", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.reference("AB\nCD", 0xFFFFFFFF, 16, 32, 24, 40, 0, {}, 0, 9); }},
        {"UTF-8 text is decoded to its characters",
         {{"\xC3\x89t\xC3\xA9", "white", "1", "16", "32", "12", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.reference("\xC9t\xE9", 0xFFFFFFFF, 16, 32, 12, 40, 0); }},
        {"characters beyond Latin-1 are left out",
         {{"A\xE2\x82\xAC"
           "B",
           "white", "1", "16", "32", "12", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0); }},
        {"the other class is not drawn",
         {{"AB", "white", "0", "16", "32", "12", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.untouched(); }},
        {"a box touching the east edge only is not drawn (it would wrap)",
         {{"AB", "white", "1", "16", "84", "12", "20", "0"}},
         label_class::country,
         [](label_test& t) { return t.untouched(); }},
        {"a box without area is skipped",
         {{"AB", "white", "1", "16", "32", "0", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.untouched(); }},
        {"a bad number skips its row only",
         {{"XX", "white", "1", "16", "x32", "12", "40", "0"},
          {"AB", "white", "1", "16", "32", "12", "40", "0"}},
         label_class::country,
         [](label_test& t) { return t.reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from tx_overlay");
        for (const auto& r : c.rows)
            add_label(r[0], r[1], std::stoi(r[2]), r[3], r[4], r[5], r[6], r[7]);
        const std::vector<std::uint16_t> got = painted(c.labels);
        EXPECT_EQ(got, c.expected(*this));
    }
    // These two checks show that the equalities above compare real drawings, and that leading
    // really changes them.
    EXPECT_NE(reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0), untouched()) << "the fixture draws something";
    EXPECT_NE(reference("AB\nCD", 0xFFFFFFFF, 16, 32, 24, 40, 0, {}, 0, 9),
              reference("AB\nCD", 0xFFFFFFFF, 16, 32, 24, 40, 0))
        << "leading changes the picture";

    // A band tile's label running past the east edge leaves the west columns alone (the rasteriser alone
    // would wrap them round).
    exec("delete from tx_overlay");
    // Centred at longitude 60 with a width of 40, the box runs from 40 to 80, past the tile's east
    // edge at 64.
    add_label("WWWW", "white", 1, "16", "60", "12", "40", "0");
    const std::vector<std::uint16_t> band = painted(label_class::country);
    int west_changed = 0, east_changed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto texel = static_cast<std::size_t>(y * 64 + x);
            // untouched() rebuilds image_ on each call, which is why the painted result is kept in
            // `band` first.
            const bool changed = band[texel] != untouched()[texel];
            (x < 32 ? west_changed : east_changed) += changed;
        }
    EXPECT_EQ(west_changed, 0);
    EXPECT_GT(east_changed, 0);
}

// Styles come from the server's style file; its shadows point any way, the sample server's own up and left.
TEST_F(label_test, imported_shadows_fall_where_the_style_file_puts_them) {
    struct shadow_case {
        const char* dropshadow;
        vec2f offset;
    };
    const std::vector<shadow_case> cases = {
        {"0.05 0.05", {0.05f, 0.05f}},
        {"-0.05 -0.05", {-0.05f, -0.05f}},
        {"-0.045 0.025", {-0.045f, 0.025f}},
        {"0.025 -0.035", {0.025f, -0.035f}},
    };
    // Each case imports a one-context style file, and the imported dropshadow text must give the
    // same drawing as the reference with that offset, and a different one from the unshadowed
    // reference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropshadow);
        std::istringstream file(std::string(R"(<wrap><context id="s" font="Arial.ttf" size="14" )") +
                                R"(leading="0" tracking="0" color="#FFFFFF" dropshadow=")" + c.dropshadow +
                                R"("/></wrap>)");
        ASSERT_TRUE(import_tx_context(file));
        exec("delete from tx_overlay");
        add_label("AB", "s", 1, "16", "32", "12", "40", "0");
        const std::vector<std::uint16_t> got = painted(label_class::country);
        EXPECT_EQ(got, reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0, c.offset));
        EXPECT_NE(got, reference("AB", 0xFFFFFFFF, 16, 32, 12, 40, 0)) << "the shadow is drawn";
    }
}

// A larger tile with a label shadowed up and left and one shadowed down and right, kept beside the build
// for a look.
TEST_F(label_test, shadowed_labels_render_to_a_picture) {
    // The colours are light and the two shadows point in opposite directions.
    std::istringstream file(
        R"(<wrap><context id="up" font="Arial.ttf" size="28" leading="0" tracking="0" color="#FFE080" dropshadow="-0.03 -0.06"/>)"
        R"(<context id="down" font="Arial.ttf" size="28" leading="0" tracking="0" color="#FFFFFF" dropshadow="0.03 0.06"/></wrap>)");
    ASSERT_TRUE(import_tx_context(file));
    exec("delete from tx_overlay");
    add_label("Up Left", "up", 1, "90", "80", "30", "130", "0");
    add_label("Down Right", "down", 1, "40", "90", "30", "150", "10");
    make_tile(180, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 180; ++x)
            set(x, y, static_cast<std::uint16_t>((4 << 10) | ((8 + y / 12) << 5) | 20));
    const std::vector<std::uint16_t> before = texels();
    paint_labels(db::get_connection(), target(tile_kind::base, 3), label_class::country);
    // The shadow darkens background texels: with the text in light colours, dark texels come only from it.
    int darkened = 0;
    const std::vector<std::uint16_t> after = texels();
    for (std::size_t i = 0; i < after.size(); ++i)
        darkened += (after[i] & 31) < (before[i] & 31) && ((after[i] >> 5) & 31) < ((before[i] >> 5) & 31);
    EXPECT_GT(darkened, 100);
    const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/shadowed_labels.png";
    // Removing the old file first means the exists check sees this run's export.
    std::filesystem::remove(path);
    EXPECT_TRUE(image_.export_file(path));
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace

namespace {

// Which label classes each tile kind receives: sea-temperature tiles carry ocean names only.
TEST_F(label_test, each_tile_kind_gets_its_label_classes) {
    exec("delete from tx_overlay");
    // Level 3, column 4, row 4: longitudes 0 to 45 over 90 texels; the ocean name in the west half, the
    // country name in the east half.
    add_label("OCEAN", "white", 0, "67.5", "11", "4", "18", "0");
    add_label("LAND", "white", 1, "67.5", "33", "4", "18", "0");
    struct kind_case {
        const char* what;
        tile_kind kind;
        bool ocean, country;
    };
    const std::vector<kind_case> cases = {
        {"base", tile_kind::base, true, true},
        {"fine base", tile_kind::fine_base, true, true},
        {"near real time", tile_kind::near_real_time, true, true},
        {"sea temperature", tile_kind::sst, true, false},
        {"clouds", tile_kind::clouds, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tile_address a(c.kind, 3, 4, 4, 90, 50);
        image_.create_blank({90, 50}, 16, {0, 0, 0});
        burn_overlays(image_, a, overlay::ocean_labels | overlay::country_labels);
        int west = 0, east = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 90; ++x)
                (x < 45 ? west : east) += (at(x, y) & 0x7FFF) != 0;
        EXPECT_EQ(west > 0, c.ocean);
        EXPECT_EQ(east > 0, c.country);
    }
    // Each switch alone.
    tile_address base(tile_kind::base, 3, 4, 4, 90, 50);
    // With one bit set, only that class is drawn: the ocean name when the ocean bit is set, and
    // the country name when the country bit is set.
    for (const int bits : {overlay::ocean_labels, overlay::country_labels}) {
        image_.create_blank({90, 50}, 16, {0, 0, 0});
        burn_overlays(image_, base, bits);
        int west = 0, east = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 90; ++x)
                (x < 45 ? west : east) += (at(x, y) & 0x7FFF) != 0;
        EXPECT_EQ(west > 0, bits == overlay::ocean_labels) << bits;
        EXPECT_EQ(east > 0, bits == overlay::country_labels) << bits;
    }
}

// The whole-globe image is one ring of longitudes: a label running past its east edge (the date line)
// continues at its west edge, on the same rows.
TEST_F(label_test, whole_globe_labels_run_on_across_the_date_line) {
    exec("delete from tx_overlay");
    add_label("WWWWWW", "white", 1, "16", "58", "12", "24", "0");
    // add_label always writes level 1, so the row is moved to level 0 to match the level-0 target.
    exec("update tx_overlay set level=0");
    make_tile(64, 32);
    paint_labels(db::get_connection(), target(tile_kind::base, 0), label_class::country);
    const std::vector<std::uint16_t> whole = texels();
    make_tile(64, 32);
    const std::vector<std::uint16_t> blank = texels();
    // The boxes start inverted, so the first changed texel in each half sets all four sides.
    rect west(64, 32, -1, -1), east(64, 32, -1, -1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto texel = static_cast<std::size_t>(y * 64 + x);
            if (whole[texel] == blank[texel]) continue;
            rect& r = x < 32 ? west : east;
            r.left = std::min(r.left, x), r.right = std::max(r.right, x + 1);
            r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y + 1);
        }
    ASSERT_LT(east.left, east.right);
    ASSERT_LT(west.left, west.right) << "the part past the date line is drawn at the west edge";
    EXPECT_GE(east.left, 46);
    // The box runs from 58 - 12 = 46 to 58 + 12 = 70, and 70 is 6 degrees past the edge at 64.
    EXPECT_LE(west.right, 8) << "the label's east end lies 6 degrees past the date line";
    EXPECT_LE(west.left, 1);
    // Latitudes 10 to 22 map to rows 22 down to 10, so the wrapped part must stay within rows 10
    // to 22.
    EXPECT_GE(west.top, 10);
    EXPECT_LE(west.bottom, 23);
}

}  // namespace
