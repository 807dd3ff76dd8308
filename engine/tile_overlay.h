// Vector overlays burnt into decoded 16-bit surface tiles on the pipeline's overlay stage: borders, text
// labels, the day/night shading, storm tracks, iceberg tracks, fire points and city marks, read from the
// tables of the local database.
#pragma once

#include <cstdint>
#include <string>

#include "engine/tile_address.h"
#include "platform/media/pixel_buffer.h"

class offscreen_image;

namespace db {
class connection;
}

// Where a tile lies, in degrees.
struct overlay_extent {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};
overlay_extent overlay_extent_of(const tile_address& address);

// One tile being painted: its decoded 16-bit image and where it lies on the globe.
struct overlay_target {
    offscreen_image& image;
    tile_kind kind = tile_kind::base;
    int level = 0;
    overlay_extent extent;

    overlay_target(offscreen_image& tile_image, const tile_address& address);
    overlay_target(offscreen_image& tile_image, tile_kind kind_of_tile, int tile_level,
                   overlay_extent tile_bounds);

    int width() const;
    int height() const;
    // The texel of (x, y) or null when the point lies outside the image, so that a point on the tile's east
    // or south edge is never written one texel past its row.
    std::uint16_t* texel(int x, int y) const;
};

// Geographic point to raster point, as every painter but labels and shading places its marks. Far-off
// points are clamped to a range the line drawing clips safely.
struct tile_projection {
    float west, north, scale_x, scale_y;
    explicit tile_projection(const overlay_target& target);
    int x(double longitude) const;
    int y(double latitude) const;
};

// Pen width of lines: 1 on the whole-globe image, 2 on band tiles.
int overlay_pen_width(int level);
// The storm colour index of a stored category; anything outside the colour table is clamped into it.
int storm_colour_index(int category);
// The track colour of a category (categories beyond the table take its nearest end).
media::rgb_color storm_track_colour(int category);

// The painters. Each reads its rows through the connection; a database error is written to the standard
// error stream and leaves the tile as drawn so far.
void paint_borders(db::connection& conn, const overlay_target& target, int flags);
// The classes of map labels; the numbers are those of the type column of the stored labels.
enum class label_class { ocean = 0, country = 1 };
constexpr int label_row_type(label_class labels) {
    return static_cast<int>(labels);
}
// The labels of one class; texts are UTF-8.
void paint_labels(db::connection& conn, const overlay_target& target, label_class labels);
void paint_sun_shading(const overlay_target& target);
void paint_storms(db::connection& conn, const overlay_target& target);
void paint_icebergs(db::connection& conn, const overlay_target& target, double now);
void paint_fires(db::connection& conn, const overlay_target& target);
void paint_cities(db::connection& conn, const overlay_target& target);

// Runs the painters a tile of this kind receives, in their order, for the bits of `pending` (cities
// always), on the calling thread's connection.
void burn_overlays(offscreen_image& image, const tile_address& address, int pending);
