/*
 * Turns a sample grid into 16-bit pixels. compose picks one of 32 compiled variants of
 * compose_rows, one per combination of the draw_mode bits, and hands ranges of grid rows to a
 * row_splitter. For each cell, texel_of picks a texel from the row's nodes, then applies city
 * marks, live sun shading and cloud blending as the mode asks. The cloud tables are file-wide
 * state: build_cloud_tables and reset_cloud_tables write them, and blend_cloud reads them on every
 * row. shade_image shades whole-globe images through the sine and cosine tables built once here.
 */
#include "engine/compositor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/level_sector.h"
#include "engine/row_splitter.h"

namespace {

// Cloud blend tables: opacity per palette index of the cloud frames; a threshold of 0 means not built yet.
float cloud_add[256] = {};
float cloud_mul[256] = {};
// blend_cloud returns a texel unchanged when its palette index is at or above this value, so while
// it is 0 no texel is blended.
int cloud_threshold = 0;
// Neutral tables until a cloud frame's palette builds real ones.
const bool neutral_cloud_tables = (build_cloud_tables(nullptr), true);

// The sine and cosine tables of whole-globe images: 2700 column angles and 1350 row latitudes, each angle
// accumulated in single precision as the images were made.
struct globe_tables {
    // Each column covers 2π/tile_row_texels of longitude. Each of the 1350 rows covers π/1350 of
    // latitude.
    float column_cos[tile_row_texels], column_sin[tile_row_texels], row_cos[1350], row_sin[1350];
    globe_tables() {
        float angle = 0;
        for (int i = 0; i < tile_row_texels; ++i) {
            column_cos[i] = std::cos(angle);
            column_sin[i] = std::sin(angle);
            angle += two_pi_f / tile_row_texels;
        }
        // Row 0 sits at the north pole (π/2), and each later row is π/1350 further south.
        float latitude = half_pi_f;
        for (int j = 0; j < 1350; ++j) {
            row_cos[j] = std::cos(latitude);
            row_sin[j] = std::sin(latitude);
            latitude -= pi_f / 1350;
        }
    }
};

const globe_tables& tables() {
    // Built once, on first use.
    static const globe_tables t;
    return t;
}

// Each 5-bit channel is multiplied by f and truncated, and bit 15 is kept; a channel of 20 with f
// = 0.5 becomes 10.
inline std::uint16_t scale_word(std::uint16_t w, float f) {
    int r = static_cast<int>(((w >> 10) & 31) * f) & 31;
    int g = static_cast<int>(((w >> 5) & 31) * f) & 31;
    int b = static_cast<int>((w & 31) * f) & 31;
    return static_cast<std::uint16_t>((w & 0x8000) | (r << 10) | (g << 5) | b);
}

constexpr std::uint16_t city_mark_stored() {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::uint16_t>((city_mark_word >> 8) | (city_mark_word << 8));
    return city_mark_word;
}
constexpr std::uint16_t city_bit_stored() {
    // In stored form the word's bit 15 lands in the low byte's top bit on a little-endian host.
    if constexpr (std::endian::native == std::endian::little) return 0x0080;
    return city_bit_word;
}

// One block of `step` x `step` pixels at (px, py), clipped to the port.
inline void fill_block(pixel_port& port, int row_words, int px, int py, int step, std::uint16_t v) {
    // Blocks at the right and bottom edges are cut: with step 4 and px = width - 2, only 2 columns
    // are filled.
    int w = std::min(step, port.width - px), h = std::min(step, port.height - py);
    std::uint16_t* p = port.base + static_cast<std::ptrdiff_t>(py) * row_words + px;
    for (int y = 0; y < h; ++y, p += row_words)
        std::fill(p, p + w, v);
}

// What composing reads for a cell: the row table, where its surface rows lie, and their layers.
struct row_source {
    const span_row* table;
    // Surface rows run from surface up to, but not including, surface + surface_count; only these
    // rows index the layer arrays.
    std::uint32_t surface, surface_count;
    const lookup_node* const* cloud;
    const lookup_node* const* sst;
    const float3* sun_normals;
};

// Layers for tables that carry none: no cloud and no sea temperature on any row.
const row_layers& no_layers() {
    static const auto rows = [] {
        struct both {
            std::array<const lookup_node*, frame_rows> cloud, sst;
        } b;
        b.cloud.fill(&clear_sky_node);
        b.sst.fill(&null_node);
        return b;
    }();
    static const row_layers layers{rows.cloud.data(), rows.sst.data(), nullptr};
    return layers;
}

row_source source_of(const row_tables& t) {
    const row_layers& l = t.layers ? *t.layers : no_layers();
    // The surface rows end where the star rows begin.
    return {t.table, t.surface, t.stars - t.surface, l.cloud, l.sst, l.sun_normals};
}

template <int Mode>
inline std::uint16_t texel_of(const row_source& rows, const sample_cell& c, float rotation) {
    const span_row* r = rows.table + c.row;
    // Without layers, marks or shading every row, sky or surface, answers through its base node alone.
    if constexpr (Mode == 0) return r->base_node->lookup16(c.x);
    // The subtraction is unsigned, so rows before the surface wrap to huge values; the one test
    // below then sends every non-surface row to its base node.
    const std::uint32_t y = c.row - rows.surface;
    if (y >= rows.surface_count) return r->base_node->lookup16(c.x);
    std::uint16_t t = 0;
    bool from_sst = false;
    // A texel of 0 means no data. Near-real-time imagery comes first, then sea temperature, then
    // the base image.
    if constexpr ((Mode & draw_mode::near_real_time) != 0) t = r->nrt_node->lookup16(c.x);
    if constexpr ((Mode & draw_mode::sst) != 0) {
        if (t == 0) {
            t = rows.sst[y / fine_rows_per_frame_row]->lookup16(c.x);
            // A sea-temperature texel never turns into a city mark, even when its bit 15 is set.
            from_sst = t != 0;
        }
    }
    if constexpr ((Mode & (draw_mode::near_real_time | draw_mode::sst)) != 0) {
        if (t == 0) t = r->base_node->lookup16(c.x);
    } else {
        t = r->base_node->lookup16(c.x);
    }
    if constexpr ((Mode & draw_mode::cities) != 0) {
        if (!from_sst && (t & city_bit_stored()))
            t = city_mark_stored();
        else if constexpr ((Mode & draw_mode::manual_sun) != 0)
            t = shade_sun(static_cast<float>(c.x) * (two_pi_f / fine_turn) + rotation, rows.sun_normals[y],
                          t);
    } else if constexpr ((Mode & draw_mode::manual_sun) != 0) {
        t = shade_sun(static_cast<float>(c.x) * (two_pi_f / fine_turn) + rotation, rows.sun_normals[y], t);
    }
    (void)from_sst;
    (void)rotation;
    // Clouds go on after marks and shading, so they cover both; one cloud node serves
    // fine_rows_per_frame_row table rows.
    if constexpr ((Mode & draw_mode::clouds) != 0)
        t = blend_cloud(rows.cloud[y / fine_rows_per_frame_row], c.x, t);
    return t;
}

template <int Mode>
void compose_rows(const sample_grid& grid, pixel_port port, float rotation, int first, int last) {
    // The port's pixels are 16 bits, so a row of row_bytes bytes holds row_bytes / 2 words.
    const int row_words = port.row_bytes / 2;
    const int step = grid.step();
    const int columns = grid.columns();
    const row_source rows = source_of(grid.tables());
    for (int j = first; j < last; ++j) {
        const sample_cell* cells = grid.row_cells(j);
        if (step == 1) {
            // Later rows lie further down, so once one falls below the port, none of the rest can
            // show.
            if (j >= port.height) return;
            std::uint16_t* out = port.base + static_cast<std::ptrdiff_t>(j) * row_words;
            const int n = std::min(columns, port.width);
            // Neighbouring cells name rows far apart in a table of many megabytes: fetch the row of a cell
            // some cells ahead, so that the lookups do not wait on memory one after the other.
            constexpr int ahead = 16;
            int i = 0;
            // Stops ahead cells short of n so that cells[i + ahead] stays inside the row; the loop
            // below finishes the rest.
            for (; i + ahead < n; ++i) {
                __builtin_prefetch(rows.table + cells[i + ahead].row);
                if constexpr ((Mode & draw_mode::manual_sun) != 0)
                    __builtin_prefetch(rows.sun_normals + (cells[i + ahead].row - rows.surface));
                out[i] = texel_of<Mode>(rows, cells[i], rotation);
            }
            for (; i < n; ++i)
                out[i] = texel_of<Mode>(rows, cells[i], rotation);
        } else {
            // Grid row j fills pixel rows j * step through j * step + step - 1.
            const int py = j * step;
            if (py >= port.height) return;
            for (int i = 0; i < columns; ++i) {
                const int px = i * step;
                if (px >= port.width) break;
                fill_block(port, row_words, px, py, step,
                           texel_of<Mode & ~draw_mode::cities>(rows, cells[i], rotation));
            }
        }
    }
}

using compose_fn = void (*)(const sample_grid&, pixel_port, float, int, int);

template <int... Modes>
constexpr auto make_table(std::integer_sequence<int, Modes...>) {
    return std::array<compose_fn, sizeof...(Modes)>{&compose_rows<Modes>...};
}
// The five draw_mode bits index this table, entries 0 through 31.
constexpr auto compose_table = make_table(std::make_integer_sequence<int, 32>{});

}  // namespace

int make_draw_mode(bool city_lights, bool manual, bool clouds, bool near_real_time, bool sst,
                   double altitude) {
    int mode = (city_lights ? draw_mode::cities : 0) | (manual ? draw_mode::manual_sun : 0);
    // Below altitude 8 the clouds, near-real-time and sea-temperature layers are dropped.
    if (altitude >= 8) {
        mode |= (clouds ? draw_mode::clouds : 0) | (near_real_time ? draw_mode::near_real_time : 0) |
                (sst ? draw_mode::sst : 0);
    }
    return mode;
}

std::uint16_t shade_by_cosine(float e, std::uint16_t stored) {
    // Texels with e ≥ 0.15 stay as stored; those below -0.15 get the shadow darkness. Between the
    // two, the factor is linear in e: at e = 0 it is night_shade_base.
    if (e >= 0.15f) return stored;
    constexpr auto relaxed = std::memory_order_relaxed;
    float f = e < -0.15f ? shadow_darkness_f.load(relaxed)
                         : e * night_shade_slope.load(relaxed) + night_shade_base.load(relaxed);
    return word_to_stored(scale_word(stored_to_word(stored), f));
}

std::uint16_t shade_sun(float a, float3 n, std::uint16_t stored) {
    // The row's normal is turned by the angle about the y axis, and the result is dotted with the
    // sun direction already folded into n.
    float e = std::cos(a) * n.x + n.y + std::sin(a) * n.z;
    return shade_by_cosine(e, stored);
}

void shade_image(std::uint16_t* base, int row_bytes, int width, int height) {
    const globe_tables& t = tables();
    const float3 sun = sun_direction;
    // The size is clamped to the tables: at most 2700 columns and 1350 rows.
    width = std::min(width, tile_row_texels);
    height = std::min(height, 1350);
    for (int a = 0; a < height; ++a) {
        std::uint16_t* row = reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(base) +
                                                              static_cast<std::ptrdiff_t>(a) * row_bytes);
        for (int j = 0; j < width; ++j) {
            float nx = t.row_cos[a] * t.column_cos[j], ny = t.row_sin[a], nz = t.row_cos[a] * t.column_sin[j];
            // Negated, so positive e means the normal faces the sun.
            float e = -(nx * sun.x + ny * sun.y + nz * sun.z);
            row[j] = shade_by_cosine(e, row[j]);
        }
    }
}

// Worked example: red 32768 gives b ≈ 0.5, so add = 7.75 and mul = 0.5, and a channel of 20
// becomes 17. Indexes with b < 0.3 blend nothing, and the first of them becomes the threshold. The
// threshold is only set while it is still 0, so it is kept until reset_cloud_tables.
void build_cloud_tables(const std::uint16_t* palette_red) {
    for (int i = 0; i < 256; ++i) {
        if (!palette_red) {
            cloud_add[i] = 0;
            // The neutral tables leave the channel as it is: times 1, plus 0.
            cloud_mul[i] = 1;
            continue;
        }
        float b = palette_red[i] / 65535.0f;
        if (b < 0.3f) {
            b = 0;
            if (cloud_threshold == 0) cloud_threshold = i;
        }
        cloud_add[i] = b * b * 31;
        cloud_mul[i] = 1 - b;
    }
}

int cloud_blend_threshold() {
    return cloud_threshold;
}

void reset_cloud_tables() {
    // The threshold is cleared first, because build_cloud_tables never clears it.
    cloud_threshold = 0;
    build_cloud_tables(nullptr);
}

std::uint16_t blend_cloud(const lookup_node* node, std::int32_t x, std::uint16_t stored) {
    int d = node->lookup8(x);
    if (d >= cloud_threshold) return stored;
    std::uint16_t w = stored_to_word(stored);
    // Each channel becomes channel * mul + add, truncated to 5 bits; bit 15 passes through.
    int r = static_cast<int>(((w >> 10) & 31) * cloud_mul[d] + cloud_add[d]) & 31;
    int g = static_cast<int>(((w >> 5) & 31) * cloud_mul[d] + cloud_add[d]) & 31;
    int b = static_cast<int>((w & 31) * cloud_mul[d] + cloud_add[d]) & 31;
    return word_to_stored(static_cast<std::uint16_t>((w & 0x8000) | (r << 10) | (g << 5) | b));
}

void compose(const sample_grid& grid, pixel_port port, int mode, double turns, row_splitter* splitter) {
    // An empty port or grid draws nothing.
    if (!port.base || !grid.row_table() || grid.rows() == 0 || grid.columns() == 0) return;
    // Turns are converted to radians, which is what shade_sun's angle takes.
    const float rotation = static_cast<float>(two_pi_f * turns);
    // Live shading needs the rows' sun normals; a table that has none is drawn unshaded.
    const row_layers* layers = grid.tables().layers;
    // Tables from no_layers have no sun normals, so they land here too.
    if (!layers || !layers->sun_normals) mode &= ~draw_mode::manual_sun;
    compose_fn fn = compose_table[mode & 31];
    (splitter ? *splitter : row_splitter::shared()).run(grid.rows(), [&](int first, int last) {
        fn(grid, port, rotation, first, last);
    });
}
