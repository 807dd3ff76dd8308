#include "engine/compositor.h"
#include "engine/sun_position.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A row table with its layers: `surface` surface rows, then sky rows. Frame layers name one node per frame
// row; sun normals are per surface row (none when left empty).
struct layered_rows {
    std::vector<span_row> rows;
    std::uint32_t surface = 0;
    std::array<const lookup_node*, frame_rows> cloud{}, sst{};
    std::vector<float3> sun;
    row_layers layers;

    layered_rows(std::uint32_t surface_rows, std::uint32_t sky_rows, const lookup_node& cloud_node,
                 const lookup_node& sst_node)
        : rows(surface_rows + sky_rows), surface(surface_rows) {
        cloud.fill(&cloud_node);
        sst.fill(&sst_node);
    }
    row_tables tables() {
        layers = {cloud.data(), sst.data(), sun.empty() ? nullptr : sun.data()};
        return {rows.data(), 0, surface, surface, &layers};
    }
};

// A node answering one stored word for 16-bit lookups and one byte for 8-bit ones.
class fixed_node final : public lookup_node {
  public:
    fixed_node(std::uint16_t word, std::uint8_t byte = 0)
        : lookup_node(nullptr), stored_(word_to_stored(word)), byte_(byte) {}
    std::uint16_t lookup16(std::int32_t) const override { return stored_; }
    std::uint8_t lookup8(std::int32_t) const override { return byte_; }

  private:
    std::uint16_t stored_;
    std::uint8_t byte_;
};

struct darkness_guard {
    float saved_dark = shadow_darkness_f, saved_slope = night_shade_slope, saved_base = night_shade_base;
    darkness_guard(float x) {
        shadow_darkness_f = x;
        night_shade_slope = (1 - x) * 0.5f / 0.15f;
        night_shade_base = x + (1 - x) * 0.5f;
    }
    ~darkness_guard() {
        shadow_darkness_f = saved_dark;
        night_shade_slope = saved_slope;
        night_shade_base = saved_base;
    }
};

std::uint16_t rgb(int r, int g, int b) {
    return static_cast<std::uint16_t>((r << 10) | (g << 5) | b);
}

// Composes one surface cell with the given nodes and mode; the row's sun normal puts longitude x = 0 at
// the given shading cosine.
std::uint16_t compose_one(const lookup_node& base, const lookup_node& nrt, const lookup_node& sst,
                          const lookup_node& cloud, int mode, float e = 1, int step = 1) {
    layered_rows table(1, 0, cloud, sst);
    table.rows[0] = {&base, &nrt};
    table.sun = {float3{e, 0, 0}};  // angle 0 at x = 0, rotation 0
    sample_grid grid;
    grid.resize(step, step, step);
    grid.set_row_tables(table.tables());
    grid.row_cells(0)[0] = {0, 0};
    std::vector<std::uint16_t> out(static_cast<std::size_t>(step * step), 0xEEEE);
    compose(grid, pixel_port{out.data(), step * 2, step, step}, mode, 0);
    for (auto v : out)
        EXPECT_EQ(v, out[0]);
    return stored_to_word(out[0]);
}

TEST(compositor, shading_zones_and_their_edges) {
    darkness_guard dark(0.4f);
    const std::uint16_t white = rgb(31, 31, 31);
    struct zone_case {
        float e;
        float factor;  // 1 = unchanged
    };
    const zone_case cases[] = {
        {-1, 0.4f},
        {-0.16f, 0.4f},
        {-0.15f, -0.15f * night_shade_slope + night_shade_base},
        {0, night_shade_base},
        {0.149f, 0.149f * night_shade_slope + night_shade_base},
        {0.15f, 1},
        {1, 1},
    };
    for (const auto& c : cases) {
        std::uint16_t got = stored_to_word(shade_by_cosine(c.e, word_to_stored(white | 0x8000)));
        int want = static_cast<int>(31 * c.factor) & 31;
        EXPECT_EQ((got >> 10) & 31, want) << c.e;
        EXPECT_EQ(got & 31, want) << c.e;
        EXPECT_TRUE(got & 0x8000) << "city bit kept at " << c.e;
    }
    // The ramp starts at the darkness itself.
    EXPECT_NEAR(-0.15f * night_shade_slope + night_shade_base, 0.4f, 1e-6);
}

TEST(compositor, layer_order_city_marks_and_shading) {
    darkness_guard dark(0.5f);
    const fixed_node zero(0), base(rgb(10, 20, 30)), nrt(rgb(4, 4, 4)), sea(rgb(8, 8, 8));
    const fixed_node city_base(0x8000 | rgb(10, 10, 10)), city_sst(0x8000 | rgb(12, 12, 12));
    const fixed_node clear(0, 255);
    namespace m = draw_mode;
    struct mode_case {
        const char* what;
        const lookup_node *b, *n, *s;
        int mode;
        float e;
        std::uint16_t want;
    };
    const mode_case cases[] = {
        {"base only", &base, &nrt, &sea, 0, 1, rgb(10, 20, 30)},
        {"nrt first", &base, &nrt, &sea, m::near_real_time | m::sst, 1, rgb(4, 4, 4)},
        {"zero nrt falls to sst", &base, &zero, &sea, m::near_real_time | m::sst, 1, rgb(8, 8, 8)},
        {"zero nrt and sst fall to base", &base, &zero, &zero, m::near_real_time | m::sst, 1,
         rgb(10, 20, 30)},
        {"nrt off ignores nrt", &base, &nrt, &zero, m::sst, 1, rgb(10, 20, 30)},
        {"city mark", &city_base, &zero, &zero, m::cities, 1, city_mark_word},
        {"city bit without city lights", &city_base, &zero, &zero, 0, 1,
         std::uint16_t(0x8000 | rgb(10, 10, 10))},
        {"city mark is not shaded", &city_base, &zero, &zero, m::cities | m::manual_sun, -1, city_mark_word},
        {"sst city bit is shaded, never marked", &base, &zero, &city_sst, m::cities | m::manual_sun | m::sst,
         -1, std::uint16_t(0x8000 | rgb(6, 6, 6))},
        {"night shading of nrt", &base, &nrt, &zero, m::manual_sun | m::near_real_time | m::clouds, -1,
         rgb(2, 2, 2)},
        {"day leaves texel", &base, &zero, &zero, m::manual_sun, 1, rgb(10, 20, 30)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose_one(*c.b, *c.n, *c.s, clear, c.mode, c.e), c.want) << c.what;
}

TEST(compositor, quick_renders_show_no_city_marks) {
    const fixed_node city(0x8000 | rgb(10, 10, 10)), zero(0);
    EXPECT_EQ(compose_one(city, zero, zero, zero, draw_mode::cities, 1, 3), 0x8000 | rgb(10, 10, 10));
}

TEST(compositor, clouds_blend_only_below_the_threshold) {
    const fixed_node base(rgb(10, 10, 10)), zero(0), cloud(0, 3), clear(0, 255);
    reset_cloud_tables();
    EXPECT_EQ(compose_one(base, zero, zero, cloud, draw_mode::clouds), rgb(10, 10, 10));
    std::uint16_t red[256];
    for (int i = 0; i < 256; ++i)
        red[i] = i < 10 ? 65535 : 0;  // indexes 0..9 opaque white, then clear
    build_cloud_tables(red);
    EXPECT_EQ(cloud_blend_threshold(), 10);
    EXPECT_EQ(compose_one(base, zero, zero, cloud, draw_mode::clouds), rgb(31, 31, 31));
    EXPECT_EQ(compose_one(base, zero, zero, clear, draw_mode::clouds), rgb(10, 10, 10));
    reset_cloud_tables();
}

TEST(compositor, close_range_drops_layers) {
    namespace m = draw_mode;
    EXPECT_EQ(make_draw_mode(true, true, true, true, true, 8),
              m::cities | m::manual_sun | m::clouds | m::near_real_time | m::sst);
    EXPECT_EQ(make_draw_mode(true, true, true, true, true, 7.9), m::cities | m::manual_sun);
    EXPECT_EQ(make_draw_mode(false, false, true, false, true, 100), m::clouds | m::sst);
}

TEST(compositor, sky_rows_take_the_base_node_alone) {
    const fixed_node stars(rgb(1, 2, 3)), nrt(rgb(4, 4, 4));
    const fixed_node sea(rgb(8, 8, 8)), cloud(0, 0);
    layered_rows table(1, 1, cloud, sea);
    table.rows[0] = {&nrt, &nrt};
    table.rows[1] = {&stars, &nrt};
    table.sun = {float3{-1, 0, 0}};
    sample_grid grid;
    grid.resize(1, 1, 1);
    grid.set_row_tables(table.tables());
    grid.row_cells(0)[0] = {1, 5};
    std::uint16_t out = 0;
    compose(grid, pixel_port{&out, 2, 1, 1}, 31, 0);
    EXPECT_EQ(stored_to_word(out), rgb(1, 2, 3));
    // A table without layers shows its surface rows bare, in every mode.
    grid.set_row_tables({table.rows.data(), 0, 1, 1, nullptr});
    grid.row_cells(0)[0] = {0, 5};
    compose(grid, pixel_port{&out, 2, 1, 1}, 31, 0);
    EXPECT_EQ(stored_to_word(out), rgb(4, 4, 4));
}

TEST(compositor, shade_image_darkens_the_night_half) {
    darkness_guard dark(0.5f);
    float3 saved = sun_direction;
    sun_direction = float3{-1, 0, 0};  // night centred on longitude 0
    std::vector<std::uint16_t> image(2700 * 1350, word_to_stored(rgb(20, 20, 20)));
    shade_image(image.data(), 2700 * 2, 2700, 1350);
    // On the equator, column 1350 (longitude 0) is the middle of the night, column 0 (180) full day.
    EXPECT_EQ(stored_to_word(image[675 * 2700 + 1350]), rgb(10, 10, 10));
    EXPECT_EQ(stored_to_word(image[675 * 2700 + 0]), rgb(20, 20, 20));
    // At 90 degrees from the night's middle the ramp gives its midpoint.
    EXPECT_EQ(stored_to_word(image[675 * 2700 + 675]), rgb(15, 15, 15));
    sun_direction = saved;
}

// At the December solstice the Arctic has no day and the Antarctic no night: the sun's height above the
// equator decides, through the normals' north-south part, in the burnt-in and in the live shading alike.
TEST(compositor, polar_night_and_midnight_sun_at_the_solstice) {
    darkness_guard dark(0.5f);
    const float3 saved = sun_direction;
    sun_direction = sun_direction_at(2461395.5);  // 21 December 2026, 00:00 UTC
    const std::uint16_t lit = rgb(20, 20, 20), night = rgb(10, 10, 10);
    std::vector<std::uint16_t> image(2700 * 1350, word_to_stored(lit));
    shade_image(image.data(), 2700 * 2, 2700, 1350);
    const std::size_t arctic = 1350 * 5 / 180, antarctic = 1349 - arctic;  // 85 degrees north and south
    for (std::size_t j = 0; j < 2700; j += 45) {
        EXPECT_EQ(stored_to_word(image[arctic * 2700 + j]), night) << "column " << j;
        EXPECT_EQ(stored_to_word(image[antarctic * 2700 + j]), lit) << "column " << j;
    }
    const float latitude = 85 * 3.14159265f / 180;
    const float3 north = row_sun_normal(latitude, sun_direction);
    const float3 south = row_sun_normal(-latitude, sun_direction);
    for (float a = 0; a < 6.3f; a += 0.25f) {
        EXPECT_EQ(stored_to_word(shade_sun(a, north, word_to_stored(lit))), night) << a;
        EXPECT_EQ(stored_to_word(shade_sun(a, south, word_to_stored(lit))), lit) << a;
    }
    sun_direction = saved;
}

}  // namespace

namespace {

// A port smaller than the sampled view is filled as far as it reaches and never past its end.
TEST(compositor, small_ports_are_clipped) {
    const fixed_node base(rgb(3, 3, 3));
    span_row row{&base, &null_node};
    for (int step : {1, 3}) {
        sample_grid grid;
        grid.resize(12, 12, step);
        grid.set_row_tables({&row, 0, 1, 1, nullptr});
        for (int j = 0; j < grid.rows(); ++j)
            for (int i = 0; i < grid.columns(); ++i)
                grid.row_cells(j)[i] = {0, 0};
        std::vector<std::uint16_t> out(5 * 4 + 2, 0xEEEE);  // 5 x 4 pixels in rows of 5, then two guards
        compose(grid, pixel_port{out.data(), 10, 5, 4}, 0, 0);
        for (std::size_t i = 0; i < 20; ++i)
            EXPECT_EQ(stored_to_word(out[i]), rgb(3, 3, 3)) << step << " " << i;
        EXPECT_EQ(out[20], 0xEEEE);
        EXPECT_EQ(out[21], 0xEEEE);
    }
}

}  // namespace

namespace {

// A node whose answers change with the longitude: zero, city-marked and plain words, and varied bytes.
class striped_node final : public lookup_node {
  public:
    explicit striped_node(int seed) : lookup_node(nullptr), seed_(seed) {}
    std::uint16_t lookup16(std::int32_t x) const override {
        const int k = (x / 1000 + seed_) % 5;
        if (k == 0) return 0;
        const std::uint16_t w = static_cast<std::uint16_t>(
            (static_cast<std::uint32_t>(x) * 40503u + static_cast<std::uint32_t>(seed_) * 977u) & 0x7FFF);
        return word_to_stored(k == 1 ? static_cast<std::uint16_t>(w | 0x8000) : w);
    }
    std::uint8_t lookup8(std::int32_t x) const override { return static_cast<std::uint8_t>(x * 13 + seed_); }

  private:
    int seed_;
};

// What one fine row shows: its nodes, the frame rows over it and its sun normal.
struct row_view {
    bool surface;
    span_row nodes;
    const lookup_node *cloud, *sst;
    float3 sun;
};

// The composing rule written out plainly for one cell.
std::uint16_t reference_texel(const row_view& r, std::int32_t x, int mode, float rotation) {
    if (!r.surface) return r.nodes.base_node->lookup16(x);
    std::uint16_t t = 0;
    bool from_sst = false;
    if (mode & draw_mode::near_real_time) t = r.nodes.nrt_node->lookup16(x);
    if (t == 0 && (mode & draw_mode::sst)) {
        t = r.sst->lookup16(x);
        from_sst = t != 0;
    }
    if (t == 0) t = r.nodes.base_node->lookup16(x);
    if ((mode & draw_mode::cities) && !from_sst && (stored_to_word(t) & city_bit_word))
        t = word_to_stored(city_mark_word);
    else if (mode & draw_mode::manual_sun)
        t = shade_sun(static_cast<float>(x) * (two_pi_f / fine_turn) + rotation, r.sun, t);
    if (mode & draw_mode::clouds) t = blend_cloud(r.cloud, x, t);
    return t;
}

// Every mode, full and quick, gives exactly what the rule gives for each cell, on rows on both sides of the
// edges between frame rows and on a sky row; a table without sun normals draws unshaded.
TEST(compositor, every_mode_follows_the_rule_cell_by_cell) {
    // Dense low indexes: most cloud bytes blend, each by its own amount.
    std::uint16_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<std::uint16_t>((255 - i) * 257);
    reset_cloud_tables();
    build_cloud_tables(palette);
    ASSERT_GT(cloud_blend_threshold(), 128);

    const striped_node base(1), nrt(2), stars(5);
    const striped_node clouds[] = {striped_node(4), striped_node(6), striped_node(8)};
    const striped_node seas[] = {striped_node(3), striped_node(7), striped_node(9)};
    constexpr std::uint32_t surface = 3 * fine_rows_per_frame_row;
    layered_rows table(surface, 1, null_node, null_node);
    for (std::size_t k = 0; k < 3; ++k) {
        table.cloud[k] = &clouds[k];
        table.sst[k] = &seas[k];
    }
    for (std::uint32_t y = 0; y < surface; ++y) {
        table.rows[y] = {&base, &nrt};
        table.sun.push_back(
            float3{0.9f - static_cast<float>(y) * 0.0005f, 0.0001f * static_cast<float>(y), 0.3f});
    }
    table.rows[surface] = {&stars, &nrt};
    auto view_of = [&](std::uint32_t y) {
        if (y >= surface) return row_view{false, table.rows[y], nullptr, nullptr, {}};
        const std::uint32_t k = y / fine_rows_per_frame_row;
        return row_view{true, table.rows[y], &clouds[k], &seas[k], table.sun[y]};
    };
    const std::uint32_t picked[] = {0, 1, 1023, 1024, 2047, 2048, 2900, surface - 1, surface};
    const double turns = 0.3;
    const float rotation = static_cast<float>(two_pi_f * turns);
    for (bool shaded : {true, false}) {
        if (!shaded) table.sun.clear();
        for (int step : {1, 2}) {
            sample_grid grid;
            grid.resize(37, 23, step);
            grid.set_row_tables(table.tables());
            for (int j = 0; j < grid.rows(); ++j)
                for (int i = 0; i < grid.columns(); ++i)
                    grid.row_cells(j)[i] = {picked[static_cast<std::size_t>(i + 2 * j) % std::size(picked)],
                                            (i * 7919 + j * 104729) % fine_turn};
            for (int mode = 0; mode < 32; ++mode) {
                std::vector<std::uint16_t> out(37 * 23, 0xEEEE);
                compose(grid, pixel_port{out.data(), 37 * 2, 37, 23}, mode, turns);
                int rule_mode = step == 1 ? mode : mode & ~draw_mode::cities;
                if (!shaded) rule_mode &= ~draw_mode::manual_sun;
                for (int py = 0; py < grid.rows() * step; ++py) {
                    for (int px = 0; px < grid.columns() * step; ++px) {
                        const sample_cell& c = *grid.cell_at(px, py);
                        ASSERT_EQ(out[static_cast<std::size_t>(py * 37 + px)],
                                  reference_texel(view_of(c.row), c.x, rule_mode, rotation))
                            << "mode " << mode << " step " << step << " shaded " << shaded << " at " << px
                            << "," << py;
                    }
                }
            }
        }
    }
    reset_cloud_tables();
}

}  // namespace
