#include "engine/level_sector.h"

#include <cmath>
#include <set>
#include <vector>

#include "engine/tile_set.h"

int level_offset[pyramid_levels] = {};
int cloud_offset = 0;
int sst_offset = 0;
int level_pair[pyramid_levels] = {};

namespace {

std::set<tile_set*> level_registry[pyramid_levels];

}  // namespace

void join_level_registry(int level, tile_set* band) {
    level_registry[level].insert(band);
}

void leave_level_registry(int level, tile_set* band) {
    level_registry[level].erase(band);
}

void leave_every_level_registry(tile_set* band) {
    for (auto& registry : level_registry)
        registry.erase(band);
}

void clear_level_registries() {
    for (auto& registry : level_registry)
        registry.clear();
}

bool in_level_registry(int level, tile_set* band) {
    return level_registry[level].count(band) != 0;
}

int rotation_offset(float turns, int period) {
    // Both factors are single precision, so their product is exact in double before the truncation.
    return static_cast<int>(std::trunc(static_cast<double>(turns) * static_cast<float>(period)));
}

void update_level_sector(int level, float turns, int sample_step) {
    if (level < 2 || level > 10) return;
    const int period = level_period(level);
    const int columns = level_columns(level);
    level_offset[level] = rotation_offset(turns, period);
    // A rotation outside [0, 1] would make a negative offset; the pair must stay a real column all the same.
    int centre = (level_offset[level] + 1350) % period;
    if (centre < 0) centre += period;
    const int pair = (centre / tile_row_texels + columns / 2 - 1) % columns;
    if (pair == level_pair[level]) return;
    level_pair[level] = pair;
    // A quick render's coarse samples do not say which bands are wanted; requests wait for a full one.
    if (sample_step != 1) return;
    // A request may make a band leave or join the registry; walk a copy.
    const std::vector<tile_set*> bands(level_registry[level].begin(), level_registry[level].end());
    for (tile_set* band : bands)
        band->request();
}

void update_sectors(float turns, int sample_step) {
    cloud_offset = rotation_offset(turns, level_period(0));
    sst_offset = rotation_offset(turns, level_period(0));
    level_offset[0] = rotation_offset(turns, level_period(0));
    level_offset[1] = rotation_offset(turns, level_period(1));
    for (int level = 2; level <= 10; ++level)
        update_level_sector(level, turns, sample_step);
}
