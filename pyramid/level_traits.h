// Constants of one pyramid level (1 to 10) as the row nodes and builders use them at compile time.
#pragma once

#include <cstdint>

#include "engine/level_sector.h"

template <int L>
struct level_traits {
    static_assert(L >= 1 && L <= 10);
    static constexpr int level = L;
    static constexpr int shift = 10 - L;                          // fine longitude to level texels
    static constexpr int columns = 1 << L;                        // tile columns around the globe
    static constexpr std::uint32_t row_texels = tile_row_texels;  // texels in one tile row
    static constexpr std::uint32_t period = row_texels << L;      // texels around the globe
    static constexpr int band_height = 300 << (10 - L);           // fine rows of one band
    // Node types of a level come in parts of at most this many columns, one translation unit each, so that
    // no single compile has to hold a whole level.
    static constexpr int part_columns = columns < 128 ? columns : 128;
    static constexpr int parts = columns / part_columns;
};
