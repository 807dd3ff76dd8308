// Addresses of the images that feed the globe's surface, and the names, URLs, cache ids, formats, tile-set
// keys and geographic extents derived from them.
#pragma once

#include <functional>
#include <string>

#include "foundation/math.h"

enum class tile_kind {
    base,            // base imagery of levels 0 to 5, in the current map style
    clouds,          // cloud history frame or history list
    stars,           // the star background
    near_real_time,  // near-real-time imagery of levels 0 to 6
    sst,             // sea-surface-temperature history frame or history list
    fine_base,       // base imagery of levels 6 to 10, the same in every map style
};

struct tile_address {
    tile_kind kind = tile_kind::base;
    int level = 0;
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
    int applied_overlays = 0;  // overlay bits already burnt into the image that travels with the address
    int pending_overlays = 0;  // overlay bits the overlay stage still has to burn in
    std::string name;          // server name of a named image; empty for grid tiles
    bool refresh = false;      // a cached copy does not satisfy the request

    tile_address() = default;
    // A named image (cloud and sea-surface-temperature frames and lists).
    tile_address(tile_kind kind, std::string name);
    // A grid tile; `overlay_mask` becomes the pending overlays.
    tile_address(tile_kind kind, int level, int column, int row, int width, int height, int overlay_mask = 0);

    // True when the image can be completed by burning only the bits of `flags` not yet applied.
    bool add_overlays(int flags);
    void commit_overlays();

    bool operator==(const tile_address&) const = default;
};

// How a resource type and file name become a URL: (type, resource id, out URL, out id) -> whether a session
// exists. The server session's resolve_resource, or in tests a local server's names.
using tile_url_resolver = std::function<bool(const std::string& type, const std::string& resource_id,
                                             std::string& url, std::string& id)>;

// Server resource type and file name of an address; both empty for a kind or map style without a name. Base
// tiles are named in the map style of the moment.
struct tile_resource {
    std::string type;
    std::string file_name;
};
tile_resource tile_resource_of(const tile_address& address);

// The URL of the address's resource by the resolver; empty without a name.
std::string fetch_tile_url(const tile_address& address, const tile_url_resolver& resolve);
std::string tile_cache_id(const tile_address& address);
std::string tile_format(const tile_address& address);
std::string tile_set_key(const tile_address& address);

// Extent of a tile in degrees as (west, south, east, north), and its rows' latitude range (south, north).
bounds tile_bounds(const tile_address& address);
lat_lon tile_latitudes(const tile_address& address);
