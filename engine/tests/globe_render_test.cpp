#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/globe.h"
#include "engine/level_sector.h"
#include "engine/sun_position.h"
#include "engine/tests/display_switches.h"
#include "engine/tests/view_state_kept.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A whole-globe image whose texel names its own column and row: red and green hold the column (0..1023
// repeating), blue the row modulo 32.
std::uint16_t coded_word(int column, int row) {
    return static_cast<std::uint16_t>(((column & 31) << 10) | (((column >> 5) & 31) << 5) | (row & 31));
}

struct synthetic_image {
    std::vector<std::uint16_t> texels;
    std::shared_ptr<tile_pixels> pixels = std::make_shared<tile_pixels>();
    synthetic_image(int width, int height, std::uint16_t (*word)(int, int))
        : texels(static_cast<std::size_t>(width * height)) {
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                texels[static_cast<std::size_t>(r * width + c)] = word_to_stored(word(c, r));
        pixels->base = reinterpret_cast<std::uint8_t*>(texels.data());
        pixels->width = width;
        pixels->height = height;
        pixels->row_bytes = width * 2;
        pixels->depth = 16;
    }
    std::uint16_t at(int column, int row) const {
        return texels[static_cast<std::size_t>(row * 2700 + column)];
    }
};

std::uint16_t star_word(int column, int row) {
    return static_cast<std::uint16_t>(0x4000 | ((column + row) & 0x3FF) | 1);
}

class globe_render : public ::testing::Test {
  protected:
    // Renders move the camera, the levels' offsets and the shading; later tests need them as they were.
    view_state_kept kept_;

    void SetUp() override {
        manual_sun = false;
        g_ = std::make_unique<globe>();
        deliver(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), earth_.pixels);
    }
    void TearDown() override {
        g_.reset();
        manual_sun = false;
    }
    void deliver(tile_address address, std::shared_ptr<tile_pixels> pixels) {
        g_->post_loaded_tile(tile_image(address, tile_image::decoded_image(pixels)));
        g_->on_arrival_timer();
    }
    std::vector<std::uint16_t> frame(int width, int height, double tilt, double rotation, double altitude) {
        std::vector<std::uint16_t> out(static_cast<std::size_t>(width * height), 0xEEEE);
        double turns = rotation_in_turns(rotation);
        g_->render(width, height, tilt, rotation, altitude, 1, turns);
        g_->draw(pixel_port{out.data(), width * 2, width, height}, turns);
        return out;
    }

    display_switches_off switches_;
    synthetic_image earth_{2700, 1350, coded_word};
    std::unique_ptr<globe> g_;
};

// The texel under the view centre for a camera: column from the longitude, row from the latitude.
std::uint16_t expected_centre(const synthetic_image& image, double tilt, double rotation) {
    double longitude = std::fmod(-rotation * 180 / pi + 540, 360) - 180;
    int column = static_cast<int>(std::floor((longitude + 180) / 360 * 2700)) % 2700;
    int row = static_cast<int>(std::floor((90 + tilt * 180 / pi) / 180 * 1350));
    return image.at(column, row);
}

TEST_F(globe_render, centre_pixel_is_the_texel_under_the_camera) {
    struct view_case {
        int width, height;
        double tilt, rotation, altitude;
    };
    const view_case cases[] = {
        {64, 48, 0, 0, 700},       {64, 48, 0.3, 1.0, 700},  {640, 480, -0.7, 4.0, 300},
        {640, 480, 0.1, 6.0, 100}, {64, 48, 1.2, 2.5, 1600}, {640, 480, -1.3, 0.001, 50},
    };
    for (const auto& c : cases) {
        auto f = frame(c.width, c.height, c.tilt, c.rotation, c.altitude);
        int px = c.width / 2, py = c.height / 2;
        // The centre ray may land on either side of a texel edge; accept the texel or a neighbour.
        std::uint16_t got = f[static_cast<std::size_t>(py * c.width + px)];
        std::uint16_t want = expected_centre(earth_, c.tilt, c.rotation);
        std::uint16_t got_word = stored_to_word(got), want_word = stored_to_word(want);
        int got_column = ((got_word >> 10) & 31) | (((got_word >> 5) & 31) << 5);
        int want_column = ((want_word >> 10) & 31) | (((want_word >> 5) & 31) << 5);
        EXPECT_LE(std::abs(got_column - want_column), 1) << c.width << " " << c.tilt << " " << c.rotation;
        EXPECT_LE(std::abs(int(got_word & 31) - int(want_word & 31)), 1) << c.width << " " << c.tilt;
        double longitude, latitude;
        ASSERT_TRUE(g_->screen_to_latlon(px, py, longitude, latitude));
        EXPECT_NEAR(latitude, -c.tilt * 180 / pi, 0.5);
    }
}

TEST_F(globe_render, exact_centre_texel_at_rest) {
    // The view centre looks at the middle of texel (1350, 675), just east of longitude 0 and south of the
    // equator.
    const double tilt = 0.5 * pi / 1350, rotation = 2 * pi - 0.5 * 2 * pi / 2700;
    auto f = frame(64, 48, tilt, rotation, 700);
    EXPECT_EQ(f[24 * 64 + 32], earth_.at(1350, 675));
    auto g = frame(640, 480, tilt, rotation, 5);
    EXPECT_EQ(g[240 * 640 + 320], earth_.at(1350, 675));
}

TEST_F(globe_render, longitude_wraps_at_a_full_turn) {
    const lookup_node* node = g_->base_row(fine_rows / 2).base_node;
    level_offset[0] = 0;
    EXPECT_EQ(node->lookup16(fine_turn), node->lookup16(0));
    level_offset[0] = 2700;  // an offset of a whole period reads as 0
    EXPECT_EQ(node->lookup16(fine_turn), node->lookup16(0));
    // With the date line at the view centre, the pixels either side show columns 2699 and 0.
    auto f = frame(640, 480, 0, pi, 1.0);
    std::vector<int> columns;
    for (int px = 300; px < 340; ++px) {
        std::uint16_t w = stored_to_word(f[static_cast<std::size_t>(240 * 640 + px)]);
        columns.push_back(((w >> 10) & 31) | (((w >> 5) & 31) << 5));
    }
    bool seam = false;
    for (std::size_t i = 1; i < columns.size(); ++i) {
        if (columns[i] < columns[i - 1]) {
            seam = true;
            EXPECT_EQ(columns[i - 1], 2699 % 1024);
            EXPECT_EQ(columns[i], 0);
        }
    }
    EXPECT_TRUE(seam);
}

TEST_F(globe_render, stars_fill_the_sky_outside_the_globe) {
    show_stars = true;
    g_ = std::make_unique<globe>();
    synthetic_image sky(2700, 1350, star_word);
    deliver(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), earth_.pixels);
    deliver(tile_address(tile_kind::stars, 0, 0, 0, 2700, 1350), sky.pixels);
    auto f = frame(640, 480, 0.2, 1.0, 700);
    int sky_pixels = 0, globe_pixels = 0;
    for (int py = 0; py < 480; py += 7) {
        for (int px = 0; px < 640; px += 7) {
            const std::uint16_t pixel = f[static_cast<std::size_t>(py * 640 + px)];
            const sample_cell* cell = g_->samples().cell_at(px, py);
            ASSERT_NE(cell, nullptr);
            // Both images are read at the same level-0 column; the row comes from the fine or star row, whose
            // number is the cell's place in the row table (fine rows first, then the star rows).
            const int column = ((cell->x >> 10) + level_offset[0]) % 2700;
            if (g_->samples().on_surface(*cell)) {
                ++globe_pixels;
                EXPECT_EQ(pixel, earth_.at(column, static_cast<int>(cell->row) * 1350 / fine_rows))
                    << px << "," << py;
            } else {
                ++sky_pixels;
                EXPECT_EQ(pixel, sky.at(column, static_cast<int>(cell->row) - fine_rows)) << px << "," << py;
            }
        }
    }
    EXPECT_GT(sky_pixels, 100);
    EXPECT_GT(globe_pixels, 100);
    // Without stars the same view leaves the sky at 0.
    g_->set_stars_visible(false);
    g_->render(640, 480, 0.2, 1.0, 700, 1, rotation_in_turns(1.0));
    std::vector<std::uint16_t> dark(640 * 480, 0xEEEE);
    g_->draw(pixel_port{dark.data(), 1280, 640, 480}, rotation_in_turns(1.0));
    EXPECT_EQ(dark[0], 0);
}

TEST_F(globe_render, night_side_is_darker_by_the_configured_darkness) {
    manual_sun = true;
    shadow_darkness_f = 0.5f;
    // Night centred on longitude 0, latitude 0: the view centre at rotation 0 is in deep night.
    sun_direction = float3{-1, 0, 0};
    g_->on_sun_moved();
    auto night = frame(64, 48, 0, 0, 700);
    // Rotated half a turn, the centre is in full day.
    auto day = frame(64, 48, 0, pi, 700);
    std::uint16_t n = stored_to_word(night[24 * 64 + 32]);
    std::uint16_t raw = stored_to_word(earth_.at(1350, 675));
    for (int shift : {10, 5, 0}) {
        int channel = (raw >> shift) & 31;
        EXPECT_EQ((n >> shift) & 31, static_cast<int>(static_cast<float>(channel) * 0.5f) & 31) << shift;
    }
    double longitude, latitude;
    ASSERT_TRUE(g_->screen_to_latlon(32, 24, longitude, latitude));
    // The centre ray meets the equator exactly, which the single-precision row scale puts on row 674.
    EXPECT_EQ(day[24 * 64 + 32], earth_.at(0, 674));
    // The sun set by hand to the other side: the same view is now in full day.
    sun_direction = float3{1, 0, 0};
    g_->on_sun_moved();
    auto moved = frame(64, 48, 0, 0, 700);
    EXPECT_EQ(moved[24 * 64 + 32], earth_.at(1350, 674));
    sun_direction = float3{};
}

TEST_F(globe_render, wrong_sized_tiles_are_rejected) {
    synthetic_image small(1000, 1350, coded_word);
    auto g = std::make_unique<globe>();
    g_.swap(g);
    g.reset();
    deliver(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), small.pixels);
    EXPECT_EQ(g_->base_row(fine_rows / 2).base_node, &null_node);
    EXPECT_TRUE(g_->base_set().rows().empty());
    // An arrival without a decoded image leaves the whole-globe image in place.
    deliver(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), earth_.pixels);
    ASSERT_FALSE(g_->base_set().rows().empty());
    g_->post_loaded_tile(
        tile_image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), tile_image::decoded_image()));
    g_->on_arrival_timer();
    EXPECT_FALSE(g_->base_set().rows().empty());
    EXPECT_EQ(g_->base_row(fine_rows / 2).base_node->lookup16(0), earth_.at(level_offset[0] % 2700, 675));
    synthetic_image band(2700, 200, coded_word);
    deliver(tile_address(tile_kind::fine_base, 10, 0, 2000, 2700, 300), band.pixels);
    EXPECT_TRUE(g_->base_band(10, 2000).slot(0).column_if_loaded() < 0);
    EXPECT_TRUE(g_->base_band(10, 2000).slot(1).column_if_loaded() < 0);
}

// Camera values that are not numbers or out of range fall back to their defaults or limits before they
// reach the row tables.
TEST_F(globe_render, unusable_camera_values_are_clamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto reference = frame(64, 48, 0, 0, 700);
    std::vector<std::uint16_t> out(64 * 48, 0xEEEE);
    g_->render(64, 48, nan, inf, nan, 0, nan);
    g_->draw(pixel_port{out.data(), 128, 64, 48}, nan);
    EXPECT_EQ(out, reference);
    auto top = frame(64, 48, 100, 0, 1e9);  // tilt and altitude at their limits
    auto limit = frame(64, 48, tilt_limit, 0, maximum_altitude);
    EXPECT_EQ(top, limit);
}

TEST_F(globe_render, quick_render_fills_blocks) {
    double turns = rotation_in_turns(0.5);
    g_->render(64, 48, 0, 0.5, 300, 4, turns);
    std::vector<std::uint16_t> out(64 * 48, 0xEEEE);
    g_->draw(pixel_port{out.data(), 128, 64, 48}, turns);
    for (int by = 0; by < 12; ++by)
        for (int bx = 0; bx < 16; ++bx)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(out[static_cast<std::size_t>((by * 4 + y) * 64 + bx * 4 + x)],
                              out[static_cast<std::size_t>(by * 4 * 64 + bx * 4)]);
}

}  // namespace
