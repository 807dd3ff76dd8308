#include "pyramid/row_builder.h"

#include <algorithm>
#include <cstdint>

#include "engine/level_sector.h"
#include "foundation/error_sink.h"
#include "pyramid/level_traits.h"
#include "pyramid/node_factory.h"

namespace {

// Where the texel rows of one held tile lie; rows 0 when the tile is missing or unusable.
struct texel_rows {
    int rows = 0;
    std::ptrdiff_t stride = 0;  // texels from one row to the next
    const std::uint16_t* base = nullptr;
};

texel_rows rows_of(const tile_image& tile) {
    texel_rows result;
    int rows = 0;
    int row_bytes = 0;
    std::uint8_t* base = nullptr;
    if (!tile.image_info(rows, row_bytes, base)) return result;
    // Every node reads 2700 texels of two bytes from each row; a tile that does not have them is not shown.
    if (!tile.has_rows(16, tile_row_texels)) {
        report_warning("tile " + tile_cache_id(tile.address) + " is not 2700 16-bit texels wide");
        return result;
    }
    if (rows <= 0 || (row_bytes >> 1) <= 0) return result;
    result.rows = rows;
    result.stride = row_bytes >> 1;
    result.base = reinterpret_cast<const std::uint16_t*>(base);
    return result;
}

// Fine row at which image row r of `rows` begins, in a band of `height` fine rows from `top`.
int fine_row(int r, int rows, int height, int top) {
    return static_cast<int>(static_cast<std::int64_t>(r) * height / rows) + top;
}

template <int L>
void make_nodes(tile_set& band, int first, int second, const tile_image& a, const tile_image& b) {
    using t = level_traits<L>;
    const texel_rows one = rows_of(a);
    const texel_rows two = rows_of(b);
    const int top = band.top();
    if (one.base && two.base) {
        // Each tile keeps its own geometry; rows beyond the shorter one would leave a pointer without texels.
        const int rows = std::min(one.rows, two.rows);
        for (int r = 0; r < rows; ++r) {
            const std::uint16_t* row_a = one.base + r * one.stride;
            const std::uint16_t* row_b = two.base + r * two.stride;
            if constexpr (L == 1)
                make_whole_turn_pair_node(band, row_a, row_b);
            else
                make_column_pair_node<L>(band, first, row_a, row_b, fine_row(r, rows, t::band_height, top));
        }
    } else if (one.base || two.base) {
        const texel_rows& held = two.base ? two : one;
        const int column = two.base ? second : first;
        for (int r = 0; r < held.rows; ++r)
            make_column_node<L>(band, column, held.base + r * held.stride,
                                fine_row(r, held.rows, t::band_height, top));
    }
}

}  // namespace

template <int L>
void build_row_nodes(tile_set& band) {
    using t = level_traits<L>;
    band.release_rows();
    const int first = L == 1 ? 0 : level_pair[L] & (t::columns - 1);
    const int second = L == 1 ? 1 : (first + 1) & (t::columns - 1);
    tile_image a;
    tile_image b;
    band.take_images(first, second, a, b);
    try {
        make_nodes<L>(band, first, second, a, b);
    } catch (...) {
        // The children still point at the nodes freed above; they must follow what the band gives now.
        band.notify_children();
        throw;
    }
    band.notify_children();
}

#define PYRAMID_DEFINE_BUILDER(L) template void build_row_nodes<L>(tile_set&);
PYRAMID_DEFINE_BUILDER(1)
PYRAMID_DEFINE_BUILDER(2)
PYRAMID_DEFINE_BUILDER(3)
PYRAMID_DEFINE_BUILDER(4)
PYRAMID_DEFINE_BUILDER(5)
PYRAMID_DEFINE_BUILDER(6)
PYRAMID_DEFINE_BUILDER(7)
PYRAMID_DEFINE_BUILDER(8)
PYRAMID_DEFINE_BUILDER(9)
PYRAMID_DEFINE_BUILDER(10)

void install_row_builders() {
    set_row_builder(1, &build_row_nodes<1>);
    set_row_builder(2, &build_row_nodes<2>);
    set_row_builder(3, &build_row_nodes<3>);
    set_row_builder(4, &build_row_nodes<4>);
    set_row_builder(5, &build_row_nodes<5>);
    set_row_builder(6, &build_row_nodes<6>);
    set_row_builder(7, &build_row_nodes<7>);
    set_row_builder(8, &build_row_nodes<8>);
    set_row_builder(9, &build_row_nodes<9>);
    set_row_builder(10, &build_row_nodes<10>);
}
