// Map labels laid out with FreeType and burnt into 16-bit tile rasters: a rotated label box in geographic
// coordinates is scan-converted onto the raster and filled from the laid-out glyph coverage, with an
// optional drop shadow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "foundation/geometry.h"
#include "imaging/color_math.h"
#include "imaging/offscreen_image.h"
#include "imaging/vec2f.h"

// One re-entrant lock inside guards the library, the face cache and every FreeType call of faces and layouts.

void freetype_init();
// Closes every cached face, then the library.
void freetype_done();
// The font file of that name: the system's font folders, with Liberation Sans standing in for Arial.
std::string font_path(const std::string& file);

class font_face {
  public:
    // The face keeps the library alive, so that a face still held after freetype_done is closed safely.
    font_face(FT_Face face, std::shared_ptr<FT_LibraryRec_> library)
        : library_(std::move(library)), face_(face) {}
    ~font_face();
    font_face(const font_face&) = delete;
    font_face& operator=(const font_face&) = delete;
    // Sets the character size in points at 72 dpi unless it is already that.
    void set_char_size(double size);
    FT_Face face() const { return face_; }
    double size() const { return size_; }

  private:
    std::shared_ptr<FT_LibraryRec_> library_;
    double size_ = 0;
    FT_Face face_;
};

// Every name opens the Arial stand-in; the face is cached under the asked name. Empty when the file can't
// be opened (nothing is cached, so the next request tries again).
std::shared_ptr<font_face> get_face(const std::string& name);
std::size_t face_cache_size();

struct font_style {
    std::shared_ptr<font_face> face;
    bool kerning = false;
    bool blend = false;
    std::int16_t tracking = 0;
    std::int16_t leading = 0;
    double size = 0;
    color4f colour;
    vec2f shadow;
    int alignment = 0;

    font_style() = default;
    font_style(const std::string& font_name, double point_size, const color4f& text_colour, int anchor,
               bool blend_pixels, const vec2f& shadow_offset);
    bool has_shadow() const { return shadow != vec2f(0, 0); }
};

// A text laid out once for one drawing; lines break only at line feeds and each is centred on the widest.
class text_layout {
  public:
    text_layout(const std::string& text, const font_style& style);
    ~text_layout();
    text_layout(const text_layout&) = delete;
    text_layout& operator=(const text_layout&) = delete;

    // Coverage 0..255 at ((int)(width × u), (int)(height × v)) of the layout.
    std::uint8_t coverage(float u, float v) const;
    std::uint8_t coverage_at(int x, int y) const;
    const rect& bounds() const { return bounds_; }
    point size() const { return bounds_.size(); }
    std::size_t glyph_count() const { return glyphs_.size(); }

  private:
    struct line {
        int right;
        std::size_t first;
        std::size_t end;
    };
    struct glyph {
        rect box;
        FT_BitmapGlyph bitmap;
    };
    // The coverage of every point the glyph boxes reach, so that a label sampled at each pixel of a tile
    // finds it in one step; empty for a text too large to hold that way, which is then sampled glyph by
    // glyph.
    void build_coverage_map();
    std::uint8_t sample_glyphs(int x, int y) const;

    font_style style_;
    std::vector<line> lines_;
    rect bounds_;
    std::vector<glyph> glyphs_;
    rect map_area_;  // inclusive edges, like the glyph boxes
    std::vector<std::uint8_t> map_;
};

// Inline: a label samples these at every pixel it covers on a tile.
inline std::uint8_t text_layout::coverage_at(int x, int y) const {
    if (map_.empty()) return sample_glyphs(x, y);
    const rect& a = map_area_;
    if (x < a.left || x > a.right || y < a.top || y > a.bottom) return 0;
    const std::size_t columns = static_cast<std::size_t>(a.right - a.left + 1);
    return map_[static_cast<std::size_t>(y - a.top) * columns + static_cast<std::size_t>(x - a.left)];
}

inline std::uint8_t text_layout::coverage(float u, float v) const {
    const point s = size();
    return coverage_at(static_cast<int>(static_cast<float>(s.x) * u),
                       static_cast<int>(static_cast<float>(s.y) * v));
}

// One label on one 16-bit raster of known geographic extent.
class tile_text_painter {
  public:
    tile_text_painter(std::uint8_t* pixels, int row_bytes, int width, int height, double top_latitude,
                      double latitude_span, double west_longitude, double longitude_span, double rotation,
                      const vec2f& centre, const vec2f& size);
    void draw_text(const std::string& text, const font_style& style);
    // The same with the text laid out beforehand, for callers that draw one text on many tiles.
    void draw_text(const text_layout& layout, const font_style& style);

  private:
    // Lays the text out itself when no layout is given.
    void draw(const std::string* text, const text_layout* layout, const font_style& style);
    point to_raster(const vec2f& geographic) const;

    std::uint8_t* pixels_;
    int row_bytes_;
    int width_;
    int height_;
    double top_;
    double latitude_span_;
    double west_;
    double longitude_span_;
    double rotation_;
    vec2f centre_;
    vec2f size_;
};

// Writes each covered pixel of the layout at the origin, blended or set by the style.
void draw_layout(offscreen_image& image, const text_layout& layout, const font_style& style,
                 const color4f& colour, point origin);
