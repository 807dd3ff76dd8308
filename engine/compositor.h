// Turns the view's samples into pixels: texel lookup through each row's nodes at the current rotation, the
// choice between imagery families, city marks, live sun shading while the sun is set by hand, and clouds.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/camera_state.h"
#include "engine/sample_grid.h"

// A 16-bit drawing surface of big-endian 1-5-5-5 pixels.
struct pixel_port {
    std::uint16_t* base = nullptr;
    int row_bytes = 0;
    int width = 0;
    int height = 0;
};

// What one draw composes; fixed for the whole frame.
namespace draw_mode {
constexpr int cities = 1;
constexpr int manual_sun = 2;
constexpr int clouds = 4;
constexpr int near_real_time = 8;
constexpr int sst = 16;
}  // namespace draw_mode

// The mode from the display switches; below altitude 8 only cities and live shading apply.
int make_draw_mode(bool city_lights, bool manual, bool clouds, bool near_real_time, bool sst,
                   double altitude);

// Texels are stored high byte first; these convert between the stored form and the 1-5-5-5 word.
inline std::uint16_t stored_to_word(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::uint16_t>((v >> 8) | (v << 8));
    return v;
}
inline std::uint16_t word_to_stored(std::uint16_t v) {
    return stored_to_word(v);
}

constexpr std::uint16_t city_bit_word = 0x8000;
constexpr std::uint16_t city_mark_word = 0x7FE0;  // yellow, bit 15 clear

// Composes the grid into the port with the globe turned by `turns` of a turn. Step 1 writes one pixel per
// cell; a larger step fills a step x step block per cell and shows no city marks.
class row_splitter;
void compose(const sample_grid& grid, pixel_port port, int mode, double turns,
             row_splitter* splitter = nullptr);

// Shades one stored texel for angle a (longitude + pi) and a row's sun normal.
std::uint16_t shade_sun(float a, float3 normal, std::uint16_t stored);
// Scales the channels of one stored texel by the zone of e = -(normal . sun_direction).
std::uint16_t shade_by_cosine(float e, std::uint16_t stored);

// Shades a whole-globe image of stored texels (2700 columns east from the date line, 1350 rows from the
// north) in place.
void shade_image(std::uint16_t* base, int row_bytes, int width, int height);

// Cloud blend tables: opacity per palette index of the cloud frames.
// From the red components (0..65535) of a cloud frame's 256 palette colours, or neutral tables for null.
void build_cloud_tables(const std::uint16_t* palette_red);
// The first palette index that blends nothing; 0 until a cloud palette built the tables.
int cloud_blend_threshold();
// Back to neutral tables and no threshold, as at start.
void reset_cloud_tables();
std::uint16_t blend_cloud(const lookup_node* node, std::int32_t x, std::uint16_t stored);
