// Row-node builders of the level bands 1 to 10: after a tile arrives, a band's nodes are made afresh over
// the image rows of whichever tiles of its column pair it holds, chained to its parent band's nodes.
#pragma once

#include "engine/tile_set.h"

template <int L>
void build_row_nodes(tile_set& band);

#define PYRAMID_DECLARE_BUILDER(L) extern template void build_row_nodes<L>(tile_set&);
PYRAMID_DECLARE_BUILDER(1)
PYRAMID_DECLARE_BUILDER(2)
PYRAMID_DECLARE_BUILDER(3)
PYRAMID_DECLARE_BUILDER(4)
PYRAMID_DECLARE_BUILDER(5)
PYRAMID_DECLARE_BUILDER(6)
PYRAMID_DECLARE_BUILDER(7)
PYRAMID_DECLARE_BUILDER(8)
PYRAMID_DECLARE_BUILDER(9)
PYRAMID_DECLARE_BUILDER(10)
#undef PYRAMID_DECLARE_BUILDER

// Makes every level band (tile_band) build its nodes with the builders above; called once at start-up.
void install_row_builders();
