/*
 * Paints vector overlays onto a decoded 16-bit tile. burn_overlays picks the painters from the
 * tile kind and the pending bits, and each painter runs its own queries on the shared connection.
 * Borders, storms and icebergs draw through the port's pen; fires, cities and shading write texels
 * directly through texel. tile_projection turns degrees into raster points from the target's
 * extent. Each database painter catches its own db_error, so one failing query does not stop the
 * painters after it.
 */
#include "engine/tile_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/level_sector.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "foundation/math.h"
#include "imaging/offscreen_image.h"
#include "platform/media/graphics_port.h"

namespace {

// Lines are clipped by the drawing calls; this only keeps the float-to-int conversion defined.
constexpr float coordinate_limit = 1 << 24;

int to_coordinate(float v) {
    if (!(v == v)) return -static_cast<int>(coordinate_limit);  // NaN: far off the tile
    // Converting a float outside int range to int is undefined, so the value is clamped first:
    // 1e30 becomes 16777216.
    return static_cast<int>(std::clamp(v, -coordinate_limit, coordinate_limit));
}

void report(const db::db_error& e) {
    report_error(e.what());
}

// Pen state of one painter on the tile's own port.
struct pen {
    port_guard guard;
    // The guard comes first so that the pen size and colour that follow apply to this tile's port.
    explicit pen(const overlay_target& t, const rgb_color& c) : guard(t.image) {
        media::pen_size(overlay_pen_width(t.level), overlay_pen_width(t.level));
        media::set_fore_color(c);
    }
};

// The kinds of border lines; the numbers are those of the type column of the stored borders.
enum class border_kind { country = 0, state = 1, plate = 2 };
// Bound as the type parameter of the borders query; state gives 1.
constexpr int border_row_type(border_kind border) {
    return static_cast<int>(border);
}

struct border_type {
    border_kind kind;
    int bit;
    rgb_color colour;
};
// The loop in paint_borders follows this order, so state lines overdraw country lines and plate
// lines overdraw both.
constexpr border_type border_types[] = {
    {border_kind::country, overlay::country_borders, {0x1999, 0x1999, 0x1999}},
    {border_kind::state, overlay::state_borders, {0x3333, 0x3333, 0x3333}},
    {border_kind::plate, overlay::plate_borders, {0xBFFF, 0, 0}},
};

// Indexed through storm_colour_index; entry 0 is also the pen colour paint_storms starts with.
constexpr rgb_color storm_colours[8] = {
    {0x0000, 0x0000, 0x0000}, {0x0000, 0xBFFF, 0x0000}, {0xFF00, 0xC600, 0x3400}, {0xFFFF, 0x0000, 0x0000},
    {0xFFFF, 0x7FFF, 0x7FFF}, {0xFFFF, 0x0000, 0xFFFF}, {0xFFFF, 0x7FFF, 0xFFFF}, {0xBFFF, 0xBFFF, 0xBFFF},
};

// Which border types a kind receives: all three on base (levels 0 to 5) and near-real-time tiles, only the
// plate borders on sea-surface temperatures, none on the fine base levels.
bool kind_gets_border(tile_kind kind, border_kind border) {
    switch (kind) {
        case tile_kind::base:
        case tile_kind::near_real_time:
            return true;
        case tile_kind::sst:
            return border == border_kind::plate;
        default:
            return false;
    }
}

float read_float_le(const unsigned char* p) {
    // Built byte by byte as little-endian, so the result does not depend on the host's byte order;
    // memcpy reinterprets the bits.
    std::uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Each point is 8 bytes: a little-endian longitude stored with 180 added, then a latitude. A
// stored 200 is drawn at 20 degrees east. The first point only moves the pen, so a ring closes
// only if its last point repeats the first.
void draw_ring(const std::string& blob, const tile_projection& proj) {
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t pairs = blob.size() / 8;  // an odd trailing float is ignored
    for (std::size_t i = 0; i < pairs; ++i) {
        const float lon = read_float_le(p + 8 * i) - 180.0f;
        const float lat = read_float_le(p + 8 * i + 4);
        if (i == 0)
            media::move_to(proj.x(lon), proj.y(lat));
        else
            media::line_to(proj.x(lon), proj.y(lat));
    }
}

}  // namespace

overlay_target::overlay_target(offscreen_image& tile_image, const tile_address& address)
    : image(tile_image), kind(address.kind), level(address.level), extent(overlay_extent_of(address)) {}

overlay_extent overlay_extent_of(const tile_address& address) {
    const bounds b = tile_bounds(address);
    return {b.min_x(), b.min_y(), b.max_x(), b.max_y()};
}

overlay_target::overlay_target(offscreen_image& tile_image, tile_kind kind_of_tile, int tile_level,
                               overlay_extent bounds)
    : image(tile_image), kind(kind_of_tile), level(tile_level), extent(bounds) {}

int overlay_target::width() const {
    return image.width();
}

int overlay_target::height() const {
    return image.height();
}

// The ptrdiff_t casts keep y * row_bytes from overflowing int on large images.
std::uint16_t* overlay_target::texel(int x, int y) const {
    if (image.depth() != 16 || !image.pixels() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return nullptr;
    return reinterpret_cast<std::uint16_t*>(image.pixels() +
                                            static_cast<std::ptrdiff_t>(y) * image.row_bytes() +
                                            2 * static_cast<std::ptrdiff_t>(x));
}

// Scales are pixels per degree. A 2048-texel tile spanning 90 degrees gives scale_x of about
// 22.76, so west + 45 maps to x 1024.
tile_projection::tile_projection(const overlay_target& t)
    : west(static_cast<float>(t.extent.west)),
      north(static_cast<float>(t.extent.north)),
      scale_x(static_cast<float>(t.width()) / static_cast<float>(t.extent.east - t.extent.west)),
      scale_y(static_cast<float>(t.height()) / static_cast<float>(t.extent.north - t.extent.south)) {}

int tile_projection::x(double longitude) const {
    return to_coordinate((static_cast<float>(longitude) - west) * scale_x);
}

int tile_projection::y(double latitude) const {
    // Rows grow southward: the north edge is row 0.
    return to_coordinate((north - static_cast<float>(latitude)) * scale_y);
}

int overlay_pen_width(int level) {
    return level == 0 ? 1 : 2;
}

// Above 12 loses 10 and 8 to 12 loses 5. So 14 gives 4, 9 gives 4, 20 gives 10 and is clamped to
// 7, and any negative gives 0.
int storm_colour_index(int c) {
    if (c > 12)
        c -= 10;
    else if (c > 7)
        c -= 5;
    return std::clamp(c, 0, 7);
}

rgb_color storm_track_colour(int category) {
    return storm_colours[storm_colour_index(category)];
}

// Rows are filtered on latitude only, so rings east or west of the tile are still drawn and left
// to the drawing calls' clipping.
void paint_borders(db::connection& conn, const overlay_target& t, int flags) {
    log_line("writing borders");
    try {
        const tile_projection proj(t);
        for (const border_type& b : border_types) {
            if (!(flags & b.bit) || !kind_gets_border(t.kind, b.kind)) continue;
            db::statement s(conn);
            s.prepare("select ring from borders where type=? and maxlat>=? and minlat<?",
                      std::make_tuple(border_row_type(b.kind), t.extent.south, t.extent.north));
            pen p(t, b.colour);
            std::ostringstream ring;
            while (s.fetch_value(ring)) {
                draw_ring(ring.str(), proj);
                // Emptying the stream before the next fetch keeps one ring's bytes from running
                // into the next.
                ring.str({});
            }
        }
    } catch (const db::db_error& e) {
        report(e);
    }
    log_line("done writing borderrs");
}

// Does nothing under manual_sun or without 16-bit pixels. A tile of tile_row_texels by 1350 goes
// to shade_image whole; any other size is shaded here from the angle between each texel's surface
// normal and sun_direction.
void paint_sun_shading(const overlay_target& t) {
    if (manual_sun || t.image.depth() != 16 || !t.image.pixels()) return;
    auto* base = reinterpret_cast<std::uint16_t*>(t.image.pixels());
    const int width = t.width(), rows = t.height();
    if (width == tile_row_texels && rows == 1350) {
        shade_image(base, t.image.row_bytes(), width, rows);
        return;
    }
    constexpr float deg = pi_f / 180.0f;
    // Steps are in radians per column and per row. Pi is added to the west edge, so a west edge of
    // -180 degrees starts at lambda 0.
    const float d_lon = static_cast<float>(t.extent.east - t.extent.west) * deg / static_cast<float>(width);
    const float d_lat = static_cast<float>(t.extent.north - t.extent.south) * deg / static_cast<float>(rows);
    const float west = static_cast<float>(t.extent.west) * deg + pi_f;
    const float north = static_cast<float>(t.extent.north) * deg;
    const float3 sun = sun_direction;
    // The longitude terms depend on the column only; computed once per tile instead of once per texel.
    std::vector<float> cos_lambda(static_cast<std::size_t>(width)),
        sin_lambda(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const float lambda = west + static_cast<float>(x) * d_lon;
        cos_lambda[static_cast<std::size_t>(x)] = std::cos(lambda);
        sin_lambda[static_cast<std::size_t>(x)] = std::sin(lambda);
    }
    for (int y = 0; y < rows; ++y) {
        const float phi = north - static_cast<float>(y) * d_lat;
        const float cp = std::cos(phi), sp = std::sin(phi);
        // Not null here, since depth, pixels and the row range were checked above.
        std::uint16_t* row = t.texel(0, y);
        for (int x = 0; x < width; ++x) {
            const std::size_t column = static_cast<std::size_t>(x);
            const float nx = cp * cos_lambda[column], nz = cp * sin_lambda[column];
            // The normal is (cos phi cos lambda, sin phi, cos phi sin lambda); d is minus its dot
            // product with the sun direction.
            const float d = -(nx * sun.x + sp * sun.y + nz * sun.z);
            row[x] = shade_by_cosine(d, row[x]);
        }
    }
}

// First compares the box of all stored storm points with the tile and returns without drawing when
// they do not overlap. Then each storm's points are drawn in fetch order. The first point moves
// the pen, a prediction draws a cross with arms of d pixels, and any other point draws a line from
// the previous one.
void paint_storms(db::connection& conn, const overlay_target& t) {
    try {
        db::statement extent(conn);
        extent.prepare("select distinct id, min(lon), min(lat), max(lon), max(lat) from storm_stats");
        std::string any_id;
        double west = 0, south = 0, east = 0, north = 0;
        if (!extent.fetch(std::tie(any_id, west, south, east, north))) return;
        extent.finalize();
        const double w = std::min(east, t.extent.east) - std::max(west, t.extent.west);
        const double h = std::min(north, t.extent.north) - std::max(south, t.extent.south);
        // Overlap needs positive width and height. Storms spanning -100 to -20 on a tile from -90
        // to 0 give w = 70; written as a negation, the test also returns on NaN bounds.
        if (!(w > 0 && h > 0)) return;

        const tile_projection proj(t);
        // Cross arms are 6 pixels from level 2 up and 4 below.
        const int d = t.level >= 2 ? 6 : 4;
        pen p(t, storm_colours[0]);
        db::statement ids(conn);
        ids.prepare("select id from storms");
        std::string id;
        std::vector<std::string> storm_ids;
        while (ids.fetch_value(id))
            storm_ids.push_back(id);
        for (const std::string& storm : storm_ids) {
            db::statement points(conn);
            points.prepare("select cat, lon, lat, prediction from storm_stats where id=?", storm);
            int cat = 0, prediction = 0;
            double lon = 0, lat = 0;
            bool first = true;
            while (points.fetch(std::tie(cat, lon, lat, prediction))) {
                // Set before each move or line, so a segment takes the colour of its end point's
                // category.
                media::set_fore_color(storm_colours[storm_colour_index(cat)]);
                const int x = proj.x(lon), y = proj.y(lat);
                if (first) {
                    media::move_to(x, y);
                    first = false;
                } else if (prediction) {
                    media::move_to(x - d, y);
                    media::line_to(x + d, y);
                    media::move_to(x, y - d);
                    media::line_to(x, y + d);
                    // Returning to the centre makes the next segment start from the predicted
                    // point.
                    media::move_to(x, y);
                } else {
                    media::line_to(x, y);
                }
            }
        }
    } catch (const db::db_error& e) {
        report(e);
    }
}

// Only tiles reaching 40 degrees south or beyond get icebergs.
void paint_icebergs(db::connection& conn, const overlay_target& t, double now) {
    if (!(t.extent.south <= -40 || t.extent.north <= -40)) return;
    try {
        const tile_projection proj(t);
        pen p(t, {0xA665, 0, 0xA665});
        db::statement ids(conn);
        // A berg is listed when any of its points is recent enough. Its track below is then drawn
        // from all its points within the tile's longitudes, older ones included.
        ids.prepare("select distinct id from icebergs where jtime>=?", std::make_tuple(now - 18250));
        std::vector<std::string> berg_ids;
        std::string id;
        while (ids.fetch_value(id))
            berg_ids.push_back(id);
        for (const std::string& berg : berg_ids) {
            db::statement points(conn);
            points.prepare(
                "select lat, lon from icebergs where id=? and lon>=? and lon<=? order by jtime desc",
                std::make_tuple(berg, t.extent.west, t.extent.east));
            double lat = 0, lon = 0, prev_lat = 0, prev_lon = 0;
            bool first = true;
            while (points.fetch(std::tie(lat, lon))) {
                if (first) {
                    media::move_to(proj.x(lon), proj.y(lat));
                    first = false;
                } else if (std::fabs(prev_lon) > 160 && std::fabs(lon) > 160 && (prev_lon > 0) != (lon > 0)) {
                    // The track crosses the date line: finish it past the edge and resume from the other
                    // side.
                    const double shift = prev_lon > 0 ? 360 : -360;
                    media::line_to(proj.x(lon + shift), proj.y(lat));
                    media::move_to(proj.x(prev_lon - shift), proj.y(prev_lat));
                    media::line_to(proj.x(lon), proj.y(lat));
                } else {
                    media::line_to(proj.x(lon), proj.y(lat));
                }
                prev_lat = lat;
                prev_lon = lon;
            }
        }
    } catch (const db::db_error& e) {
        report(e);
    }
}

void paint_fires(db::connection& conn, const overlay_target& t) {
    try {
        const tile_projection proj(t);
        // Thins the points: every 10th fetched row on level 0, every 8th on level 1, all deeper.
        // The first kept row on level 0 is the 10th.
        const int step = t.level == 0 ? 10 : t.level == 1 ? 8 : 1;
        db::statement s(conn);
        // Exclusive at south and west and inclusive at north and east, so a point on a shared edge
        // belongs to one tile only.
        s.prepare("select lat, lon from fires where lat>? and lat<=? and lon>? and lon<=?",
                  std::make_tuple(t.extent.south, t.extent.north, t.extent.west, t.extent.east));
        double lat = 0, lon = 0;
        for (long long count = 1; s.fetch(std::tie(lat, lon)); ++count) {
            if (count % step != 0) continue;
            if (std::uint16_t* p = t.texel(proj.x(lon), proj.y(lat))) *p = word_to_stored(0x7C00);
        }
    } catch (const db::db_error& e) {
        report(e);
    }
}

// ORs the city bit into each city's texel and keeps the colour bits, converting from the stored
// order and back around the OR.
void paint_cities(db::connection& conn, const overlay_target& t) {
    try {
        const tile_projection proj(t);
        db::statement s(conn);
        s.prepare(
            "select latitude, longitude from cities where latitude > ? and latitude <= ? and longitude > ? "
            "and "
            "longitude <= ?",
            std::make_tuple(t.extent.south, t.extent.north, t.extent.west, t.extent.east));
        double lat = 0, lon = 0;
        while (s.fetch(std::tie(lat, lon))) {
            if (std::uint16_t* p = t.texel(proj.x(lon), proj.y(lat)))
                *p = word_to_stored(static_cast<std::uint16_t>(stored_to_word(*p) | city_bit_word));
        }
    } catch (const db::db_error& e) {
        report(e);
    }
}

// Clouds and stars, images that are empty or not 16-bit, and kinds other than base, fine_base,
// near-real-time and sst get nothing. Because shading runs after borders and labels, they are
// shaded with the surface; storms, icebergs, fires and cities come after it and are not.
void burn_overlays(offscreen_image& image, const tile_address& address, int pending) {
    const tile_kind kind = address.kind;
    if (kind == tile_kind::clouds || kind == tile_kind::stars) return;
    if (image.depth() != 16 || image.empty()) return;
    db::connection& conn = db::get_connection();
    const overlay_target t(image, address);
    const bool base = kind == tile_kind::base || kind == tile_kind::fine_base;
    const bool nrt = kind == tile_kind::near_real_time;
    const bool sst = kind == tile_kind::sst;
    if (!base && !nrt && !sst) return;

    // One call covers all three border bits; paint_borders tests each bit itself.
    if (pending & (overlay::country_borders | overlay::state_borders | overlay::plate_borders))
        paint_borders(conn, t, pending);
    if (pending & overlay::ocean_labels) paint_labels(conn, t, label_class::ocean);
    if ((base || nrt) && (pending & overlay::country_labels)) paint_labels(conn, t, label_class::country);
    if ((base || sst) && (pending & overlay::sun_shading)) paint_sun_shading(t);
    if (pending & overlay::storm_tracks) paint_storms(conn, t);
    if (pending & overlay::icebergs) paint_icebergs(conn, t, julian_now());
    if (base && (pending & overlay::fires)) paint_fires(conn, t);
    // No pending bit gates cities: every base, fine_base and near-real-time tile gets them, and
    // sst tiles never do.
    if (base || nrt) paint_cities(conn, t);
}
