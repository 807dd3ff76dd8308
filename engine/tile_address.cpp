/*
 * Derives server resource names, URLs, cache ids, formats, set keys and geographic extents from
 * tile addresses, and keeps an address's overlay bits. Grid tiles get file names from level, row
 * and column through snprintf into a fixed buffer, while cloud and sea-surface-temperature images
 * use their stored name. Base tile names depend on the global map_style read at each call, so the
 * same address maps to another resource after a style change. Extents come from a grid of 2^level
 * columns and, above level 0, 9·2^(level-1) rows counted from the north.
 */
#include "engine/tile_address.h"

#include "store/app_settings.h"
#include "store/links.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Formats into a 96-byte buffer; text that would be longer is cut to 95 characters, and an
// encoding error gives an empty string.
template <class... Args>
std::string format_text(const char* pattern, Args... args) {
    char text[96];
    const int length = std::snprintf(text, sizeof text, pattern, args...);
    return length < 0 ? std::string()
                      : std::string(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

}  // namespace

tile_address::tile_address(tile_kind in_kind, std::string in_name)
    : kind(in_kind), name(std::move(in_name)) {}

tile_address::tile_address(tile_kind in_kind, int in_level, int in_column, int in_row, int in_width,
                           int in_height, int overlay_mask)
    : kind(in_kind),
      level(in_level),
      column(in_column),
      row(in_row),
      width(in_width),
      height(in_height),
      pending_overlays(overlay_mask) {}

// If every applied bit is also in flags, only the missing bits become pending: applied 0b011,
// flags 0b111 gives pending 0b100 and true. If an applied bit is not wanted, as with applied 0b011
// and flags 0b001, applied is cleared, all of flags become pending and the result is false.
bool tile_address::add_overlays(int flags) {
    if ((applied_overlays & ~flags) == 0) {
        pending_overlays = flags & ~applied_overlays;
        return true;
    }
    applied_overlays = 0;
    pending_overlays = flags;
    return false;
}

// Moves the pending bits into applied; a repeated call changes nothing because pending is then
// zero.
void tile_address::commit_overlays() {
    applied_overlays |= pending_overlays;
    pending_overlays = 0;
}

tile_resource tile_resource_of(const tile_address& a) {
    switch (a.kind) {
        case tile_kind::base: {
            static constexpr const char* types[] = {"mv_500m", "mvt_500m", "mvtb_500m"};
            static constexpr const char* names[] = {"mv%d_%03d_%02d.jpg", "mvt%d_%03d_%02d.jpg",
                                                    "mvtb%d_%03d_%02d.jpg"};
            // A style outside 0 to 2 gives an empty resource, which fetch_tile_url and
            // tile_cache_id pass on as an empty URL or id.
            const int style = map_style.load(std::memory_order_relaxed);
            if (style < 0 || style > 2) return {};
            // Row comes before column in the name: style 0, level 3, row 2, column 5 gives
            // mv3_002_05.jpg.
            return {types[style], format_text(names[style], a.level, a.row, a.column)};
        }
        case tile_kind::clouds:
            return {"clouds_500m", a.name};
        case tile_kind::stars:
            return {"mv_500m", "mv0_stars.jpg"};
        case tile_kind::near_real_time:
            // The level is part of the resource type as well as the file name, so each
            // near-real-time level is its own type, such as nrt04 for level 4.
            return {format_text("nrt%02d", a.level),
                    format_text("nrt%02d_%03d_%02d.jpg", a.level, a.row, a.column)};
        case tile_kind::sst:
            return {"sst", a.name};
        case tile_kind::fine_base:
            return {format_text("landsat%02d", a.level),
                    format_text("landsat%02d_%04d_%04d.jpg", a.level, a.row, a.column)};
        default:
            return {};
    }
}

// Without a resolver the URL stays empty; the resolver's returned bool and id are not used here.
std::string fetch_tile_url(const tile_address& address, const tile_url_resolver& resolve) {
    const tile_resource resource = tile_resource_of(address);
    if (resource.type.empty()) return {};
    std::string url;
    std::string id;
    if (resolve) resolve(resource.type, resource.file_name, url, id);
    return url;
}

// Grid tiles are cached under their file names, so base tiles of different map styles are cached
// apart; an empty id makes post_tile_fetch skip the tile.
std::string tile_cache_id(const tile_address& address) {
    switch (address.kind) {
        case tile_kind::clouds:
        case tile_kind::sst:
            return address.name;
        case tile_kind::stars:
            return "mv0_stars.jpg";
        case tile_kind::base:
        case tile_kind::near_real_time:
        case tile_kind::fine_base:
            return tile_resource_of(address).file_name;
        default:
            return {};
    }
}

std::string tile_format(const tile_address& address) {
    // A history list is told apart from a frame by comparing the name with the configured list
    // link; the list is XML and frames are images.
    if (address.kind == tile_kind::clouds) return address.name == get_link("cloud_hist_list") ? "xml" : "jpg";
    if (address.kind == tile_kind::sst) return address.name == get_link("sst_hist_list") ? "xml" : "png";
    return "jpg";
}

// Grid keys group by kind, level and row, so every column of a row shares one set: level 3, row 2
// gives base_3_0002. Clouds and sst each form one set.
std::string tile_set_key(const tile_address& a) {
    switch (a.kind) {
        case tile_kind::base:
            return format_text("base_%d_%04d", a.level, a.row);
        case tile_kind::clouds:
            return "clouds";
        case tile_kind::stars:
            return "mv0_stars.jpg";
        case tile_kind::near_real_time:
            return format_text("nrt_%d_%04d", a.level, a.row);
        case tile_kind::sst:
            return "sst";
        case tile_kind::fine_base:
            return format_text("landsat_%d_%04d", a.level, a.row);
        default:
            return "unknown";
    }
}

namespace {

struct tile_extent {
    double west, south, east, north;
};

// Level 0 is a single 360 by 180 degree tile. Level 3 has 8 columns of 45 degrees and 36 rows of 5
// degrees, so column 5, row 2 spans west 45, east 90, south 75, north 80.
tile_extent extent_of(const tile_address& a) {
    // ldexp keeps levels outside 0 to 10 defined; inside it every step is exact in binary floating point.
    const double rows = a.level == 0 ? 1.0 : 9.0 * std::ldexp(1.0, a.level - 1);
    const double columns = std::ldexp(1.0, a.level);
    const double d_lon = 360.0 / columns;
    const double d_lat = 180.0 / rows;
    return {d_lon * a.column - 180.0, 90.0 - d_lat * (a.row + 1), d_lon * (a.column + 1) - 180.0,
            90.0 - d_lat * a.row};
}

}  // namespace

bounds tile_bounds(const tile_address& address) {
    const tile_extent e = extent_of(address);
    return bounds(e.west, e.south, e.east, e.north);
}

// Only the south and north edges are kept, in that order.
lat_lon tile_latitudes(const tile_address& address) {
    const tile_extent e = extent_of(address);
    return lat_lon(e.south, e.north);
}
