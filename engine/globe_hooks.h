// What the globe needs of the tile pipeline, the file cache, the settings and the cloud and sea-surface-
// temperature animations. Those install their operations at start-up; until then the globe asks the local
// file cache and the application settings, fetches nothing and has no animations.
#pragma once

#include <functional>
#include <string>

#include "engine/tile_address.h"
#include "engine/tile_image.h"

namespace globe_hooks {
// The local file cache holds this cache id.
extern std::function<bool(const std::string&)> file_cache_contains;
// Tile routing into the pipeline: the cache loader, a download (whose tile goes on to the decoder), and the
// overlay stage for a held tile; cancelling a running download by cache id.
extern std::function<void(const tile_address&)> load_from_cache;
extern std::function<void(const tile_address&)> post_tile_fetch;
extern std::function<void(const tile_image&)> requeue_overlay;
extern std::function<void(const std::string&)> cancel_tile_fetch;
// Display settings by key ("show_stars", "show_nrtime", "show_clouds", "show_sst", "city_lights",
// "cloud_frames", ...) from the application settings; 0 for a key it does not know.
extern std::function<int(const std::string&)> setting;
// History frames that reached the arrival list, handed to their animations.
extern std::function<void(const tile_image&)> cloud_frame_arrived;
extern std::function<void(const tile_image&)> sst_frame_arrived;
// The animations pause below close-range altitude; the first draw may open the sea-temperature legend.
extern std::function<void(bool paused)> pause_animations;
extern std::function<void()> first_draw;
}  // namespace globe_hooks
