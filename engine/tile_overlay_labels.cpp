#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/camera_state.h"
#include "engine/tile_overlay.h"
#include "foundation/codecs.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "imaging/offscreen_image.h"
#include "imaging/text_rasteriser.h"
#include "imaging/vec2f.h"
#include "store/color4f.h"

namespace {

// A number column read as text; false (the row is skipped) unless the whole text is the number.
template <class T>
bool parse_number(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last;
}

// Label texts are stored as UTF-8; the glyph lookup takes one byte per character as its Unicode code
// point, so characters beyond Latin-1 are left out rather than drawn as two or three wrong glyphs.
std::string label_bytes(const std::string& utf8) {
    byte_sequence in(utf8.begin(), utf8.end());
    code_point_sequence points;
    try {
        utf8_decode(in, points);
    } catch (const std::exception&) {
        // The characters before the bad sequence are kept.
    }
    byte_sequence out;
    latin1_encode(points, out);
    return std::string(out.begin(), out.end());
}

struct label_row {
    std::string text, font;
    int size = 0, leading = 0, tracking = 0;
    std::int64_t color = 0, dropshadow = 0;
    float center_lat = 0, center_lon = 0, size_lat = 0, size_lon = 0, rotation = 0;
};

bool convert(const std::vector<std::string>& c, label_row& r) {
    r.text = c[0];
    r.font = c[1];
    return parse_number(c[2], r.size) && parse_number(c[3], r.color) && parse_number(c[4], r.leading) &&
           parse_number(c[5], r.tracking) && parse_number(c[6], r.center_lat) &&
           parse_number(c[7], r.center_lon) && parse_number(c[8], r.size_lat) &&
           parse_number(c[9], r.size_lon) && parse_number(c[10], r.rotation) &&
           parse_number(c[11], r.dropshadow);
}

// The rotated box's bounding rectangle overlaps the tile with positive width and height.
bool box_overlaps(const label_row& r, float radians, const overlay_extent& e) {
    const float c = std::cos(radians), s = std::sin(radians);
    float west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            const float x = sx * r.size_lon, y = sy * r.size_lat;
            const float lon = r.center_lon + (x * c - y * s), lat = r.center_lat + (x * s + y * c);
            west = std::min(west, lon);
            east = std::max(east, lon);
            south = std::min(south, lat);
            north = std::max(north, lat);
        }
    }
    const double w = std::min<double>(east, e.east) - std::max<double>(west, e.west);
    const double h = std::min<double>(north, e.north) - std::max<double>(south, e.south);
    return w > 0 && h > 0;
}

// Labels at most this many tiles wide get a copy of their own; wider ones are drawn as the rasteriser does.
constexpr int max_scratch_widths = 4;

// The greatest raster column the label's box reaches, as the rasteriser places its corners.
int east_reach(const label_row& r, float radians, const overlay_extent& e, int width) {
    float reach = -INFINITY;
    for (float sx : {-0.5f, 0.5f})
        for (float sy : {-0.5f, 0.5f}) {
            const vec2f corner = vec2f(sx * r.size_lon, sy * r.size_lat).rotate(radians);
            reach = std::max(
                reach, static_cast<float>((r.center_lon + corner.x - e.west) * width / (e.east - e.west)));
        }
    return static_cast<int>(std::clamp(reach, -1.0f, 1e7f));
}

// Labels repeat on every tile they touch, so each pipeline thread keeps the layouts it made: laying a text
// out loads and renders its glyphs under the one FreeType lock all threads share. A layout depends only on
// the text, font, size, leading and tracking.
class layout_cache {
  public:
    const text_layout& get(const label_row& r, const font_style& style) {
        std::string key = r.text;
        key += '\0';
        key += r.font;
        for (int value : {r.size, r.leading, r.tracking}) {
            key += '\0';
            key += std::to_string(value);
        }
        if (auto found = layouts_.find(key); found != layouts_.end()) return *found->second;
        // Label tables hold a few hundred texts; a cache far past that holds texts no longer stored.
        if (layouts_.size() >= max_layouts) layouts_.clear();
        auto made = std::make_unique<text_layout>(label_bytes(r.text), style);
        return *layouts_.emplace(std::move(key), std::move(made)).first->second;
    }

  private:
    static constexpr std::size_t max_layouts = 4096;
    std::unordered_map<std::string, std::unique_ptr<text_layout>> layouts_;
};

// Draws the label's text, laid out once per thread when its font could be opened.
void draw_laid_out(tile_text_painter& painter, const label_row& r, const font_style& style) {
    if (!style.face) {
        painter.draw_text(label_bytes(r.text), style);
        return;
    }
    thread_local layout_cache cache;
    painter.draw_text(cache.get(r, style), style);
}

void draw_label(const overlay_target& t, const label_row& r, float radians) {
    const std::uint32_t packed = static_cast<std::uint32_t>(r.color);
    // Each half is a signed 16-bit count of thousandths, as the style importer packs it; left and up
    // shadows are negative.
    const std::uint32_t shadow = static_cast<std::uint32_t>(r.dropshadow);
    const vec2f shadow_offset(static_cast<float>(static_cast<std::int16_t>(shadow >> 16)) / 1000.0f,
                              static_cast<float>(static_cast<std::int16_t>(shadow & 0xFFFF)) / 1000.0f);
    font_style style(r.font, r.size, color4f::from_packed(packed), 0, false, shadow_offset);
    style.leading = static_cast<std::int16_t>(r.leading);
    style.tracking = static_cast<std::int16_t>(r.tracking);
    const overlay_extent& e = t.extent;
    const int width = t.width(), height = t.height();
    const double span = e.east - e.west;
    const int reach = east_reach(r, radians, e, width);
    // The rasteriser wraps columns past the east edge round to the west edge, which is right for the
    // whole-globe image only. A band tile's label running past its east edge is drawn into a wider copy
    // instead, and only the tile's own columns are kept.
    if (t.level >= 1 && reach >= width && reach < max_scratch_widths * width) {
        const int wide = reach + 2;
        const std::size_t row = static_cast<std::size_t>(width) * 2,
                          wide_row = static_cast<std::size_t>(wide) * 2;
        std::vector<std::uint8_t> scratch(wide_row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(scratch.data() + static_cast<std::size_t>(y) * wide_row, t.texel(0, y), row);
        tile_text_painter painter(scratch.data(), static_cast<int>(wide_row), wide, height, e.north,
                                  e.north - e.south, e.west, span * wide / width, radians,
                                  vec2f(r.center_lon, r.center_lat), vec2f(r.size_lon, r.size_lat));
        draw_laid_out(painter, r, style);
        for (int y = 0; y < height; ++y)
            std::memcpy(t.texel(0, y), scratch.data() + static_cast<std::size_t>(y) * wide_row, row);
        return;
    }
    tile_text_painter painter(t.image.pixels(), t.image.row_bytes(), width, height, e.north,
                              e.north - e.south, e.west, span, radians, vec2f(r.center_lon, r.center_lat),
                              vec2f(r.size_lon, r.size_lat));
    draw_laid_out(painter, r, style);
}

}  // namespace

void paint_labels(db::connection& conn, const overlay_target& t, label_class labels) {
    if (t.image.depth() != 16 || !t.image.pixels()) return;
    try {
        db::statement s(conn);
        s.prepare(
            "select otext, font, size, color, leading, tracking, centerlat, centerlon, sizelat, sizelon, "
            "rotation, "
            "dropshadow from tx_context, tx_overlay where tx_context.id = tx_overlay.context and "
            "tx_overlay.type=?1 "
            "and level<=?2",
            std::make_tuple(label_row_type(labels), t.level));
        std::vector<std::string> columns;
        while (s.fetch_row(columns)) {
            label_row r;
            if (columns.size() < 12 || !convert(columns, r)) {
                report_warning("label \"" + (columns.empty() ? std::string() : columns[0]) +
                               "\" has a bad number; skipped");
                continue;
            }
            // A box without area, or with a size that is not a number, has nothing to fill.
            if (!(r.size_lat > 0 && r.size_lon > 0 && std::isfinite(r.size_lat) &&
                  std::isfinite(r.size_lon) && std::isfinite(r.center_lat) && std::isfinite(r.center_lon) &&
                  std::isfinite(r.rotation)))
                continue;
            const float radians = r.rotation * (pi_f / 180.0f);
            if (!box_overlaps(r, radians, t.extent)) continue;
            draw_label(t, r, radians);
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}
