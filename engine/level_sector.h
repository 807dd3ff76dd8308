// The globe's rotation as each pyramid level sees it: per-level texel offsets, the column pair each level
// holds, the bands that want tiles at each level, and the sector trackers that keep them current.
#pragma once

#include <functional>

class tile_set;

inline constexpr int pyramid_levels = 11;  // levels 0 to 10
// Texels in one row of every tile and whole-globe image; each row node reads this many from a row.
inline constexpr int tile_row_texels = 2700;
inline constexpr int fine_turn = 2764800;  // fine longitude units in one turn
inline constexpr int fine_rows = 1382400;  // fine rows from pole to pole

constexpr int level_period(int level) {
    return tile_row_texels << level;
}
constexpr int level_columns(int level) {
    return 1 << level;
}
constexpr int level_bands(int level) {
    return level == 0 ? 1 : 9 << (level - 1);
}
constexpr int level_band_height(int level) {
    return 300 << (10 - level);
}

// Rotation in texels of each level, in [0, period]; a lookup treats the period as 0.
extern int level_offset[pyramid_levels];
extern int cloud_offset;
extern int sst_offset;
// First column of the pair each level holds (levels 2 to 10); the second is (first + 1) mod 2^L.
extern int level_pair[pyramid_levels];

// The bands of each level (1 to 10) that currently want tiles: a band joins when it requests its level's
// pair and leaves when it is released or destroyed; the level's tracker asks them again when the pair moves.
void join_level_registry(int level, tile_set* band);
void leave_level_registry(int level, tile_set* band);
void leave_every_level_registry(tile_set* band);
void clear_level_registries();
bool in_level_registry(int level, tile_set* band);

// Texels of a level covered by a rotation of `turns` (a single-precision fraction of a turn).
int rotation_offset(float turns, int period);

// Offsets of level L (2 to 10) and, when the facing column pair changes, its new pair and requests.
void update_level_sector(int level, float turns, int sample_step = 1);

// All trackers in their order: cloud, sea-surface temperature, levels 0 and 1, then levels 2 to 10.
void update_sectors(float turns, int sample_step = 1);
