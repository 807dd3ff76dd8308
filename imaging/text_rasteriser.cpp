/*
 * Turns text into antialiased glyph coverage with FreeType and paints it into images. A single
 * library and a name-keyed face cache sit behind one recursive mutex; freetype_init must run
 * before get_face can open any face, and freetype_done empties the cache and drops the library. A
 * font_style picks a shared face and size, and a text_layout places that face's glyph bitmaps,
 * centres each line and keeps a coverage map. tile_text_painter maps a rotated box in longitude
 * and latitude onto a 16-bit tile raster and blends the layout's coverage into it, sampled by
 * normalised u and v. offscreen_image::draw_label aligns a layout inside a rectangle and draws it,
 * with an optional black shadow.
 */
#include "imaging/text_rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/media/font_files.h"

namespace {

// Guards the library, the face cache and every FreeType call of faces and layouts. Re-entrant.
std::recursive_mutex freetype_mutex;

// Null until freetype_init succeeds; its deleter takes the mutex again, which the recursive mutex
// allows when freetype_done resets it while already holding the lock.
std::shared_ptr<FT_LibraryRec_> library;

// A function-local static, so the map is built on first use rather than at static initialisation.
std::map<std::string, std::shared_ptr<font_face>>& face_cache() {
    static std::map<std::string, std::shared_ptr<font_face>> faces;
    return faces;
}

rect moved(const rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// Calling it again after a success does nothing; if FreeType fails to start, the library stays
// null and get_face returns null for every name it has not cached.
void freetype_init() {
    std::lock_guard lock(freetype_mutex);
    if (library) return;
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) return;
    library.reset(made, [](FT_Library l) {
        std::lock_guard inner(freetype_mutex);
        FT_Done_FreeType(l);
    });
}

// The cache is cleared before the library is reset, so the cache's own face references are
// released before the library pointer goes.
void freetype_done() {
    std::lock_guard lock(freetype_mutex);
    face_cache().clear();
    library.reset();
}

// Asks the platform first; if that gives nothing, joins the file name to the first font folder, or
// to /usr/share/fonts when there are no folders.
std::string font_path(const std::string& file) {
    std::string path = media::font_file_path(file);
    if (!path.empty()) return path;
    const auto folders = media::font_folders();
    return (folders.empty() ? std::string("/usr/share/fonts") : folders.front()) + "/" + file;
}

font_face::~font_face() {
    std::lock_guard lock(freetype_mutex);
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
}

// Only calls FreeType when the size changes. size * 64 is the 26.6 fixed-point form, and at 72 dpi
// one point is one pixel, so 12.0 becomes 768 and a 12-pixel em.
void font_face::set_char_size(double size) {
    std::lock_guard lock(freetype_mutex);
    if (size == size_) return;
    size_ = size;
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
}

// A cache hit returns the shared face even after freetype_done has not run; on a miss it opens a
// new face through the library and stores it under the requested name, so later styles with that
// name share it.
std::shared_ptr<font_face> get_face(const std::string& name) {
    std::lock_guard lock(freetype_mutex);
    auto& cache = face_cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), font_path("Arial.ttf").c_str(), 0, &face) != 0) return nullptr;
    auto made = std::make_shared<font_face>(face, library);
    cache[name] = made;
    return made;
}

std::size_t face_cache_size() {
    std::lock_guard lock(freetype_mutex);
    return face_cache().size();
}

// Without a face the style stays usable but kerning keeps its default; text_layout then makes an
// empty 8-pixel-wide box.
font_style::font_style(const std::string& font_name, double point_size, const color4f& text_colour,
                       int anchor, bool blend_pixels, const vec2f& shadow_offset)
    : face(get_face(font_name)),
      blend(blend_pixels),
      size(point_size),
      colour(text_colour),
      shadow(shadow_offset),
      alignment(anchor) {
    if (!face) return;
    face->set_char_size(size);
    kerning = FT_HAS_KERNING(face->face());
}

// Walks the bytes once, pen in whole pixels (FreeType's 26.6 values shifted right by 6), giving
// each glyph a box whose top line is the line top plus line_height minus the bearing. Bytes are
// looked up as single character codes, not decoded as UTF-8.
text_layout::text_layout(const std::string& text, const font_style& style) : style_(style) {
    if (!style.face) {
        bounds_.right += 8;
        return;
    }
    std::lock_guard lock(freetype_mutex);
    // Faces are shared by name between the pipeline threads, so another label may have resized this one
    // since the style was made.
    style.face->set_char_size(style.size);
    FT_Face face = style.face->face();
    const int line_height = static_cast<int>(face->size->metrics.height >> 6);
    int pen_x = 0, pen_y = 0;
    FT_UInt previous = 0;
    std::size_t line_start = 0;
    int line_right = 0;
    bool first_box = true;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // A newline closes the current line record (right edge, first glyph, end glyph) and drops
        // the pen one line height plus the style's leading.
        if (byte == '\n') {
            pen_x = 0;
            pen_y += style.leading + line_height;
            lines_.push_back({line_right, line_start, glyphs_.size()});
            line_start = glyphs_.size();
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(face, byte);
        // Index 0 means the face has no glyph for this byte; it is skipped without moving the pen
        // or breaking the kerning pair.
        if (index == 0) continue;
        if (style.kerning && previous != 0) {
            FT_Vector delta{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
            pen_x += static_cast<int>(delta.x >> 6);
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        // The box is inclusive on the right, hence width - 1; a 7-pixel-wide glyph spans columns 0
        // to 6 before the bearing and pen offsets.
        rect box(0, 0, static_cast<int>(m.width >> 6) - 1, static_cast<int>(m.height >> 6));
        box = moved(box, static_cast<int>(m.horiBearingX >> 6), -static_cast<int>(m.horiBearingY >> 6));
        box = moved(box, pen_x, pen_y + line_height);
        pen_x += static_cast<int>(m.horiAdvance >> 6);
        pen_x += style.tracking;
        // A glyph whose bitmap conversion later fails still widens bounds_ and line_right, but
        // gets no entry in glyphs_.
        bounds_ = first_box ? box : bounds_.join(box);
        first_box = false;
        previous = index;
        line_right = box.right;
        FT_Glyph g = nullptr;
        if (FT_Get_Glyph(face->glyph, &g) != 0) continue;
        if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            FT_Done_Glyph(g);
            continue;
        }
        glyphs_.push_back({box, reinterpret_cast<FT_BitmapGlyph>(g)});
    }
    // The last line is closed here, so text without newlines gives exactly one line record.
    lines_.push_back({line_right, line_start, glyphs_.size()});
    // Eight pixels of padding on the right of the measured box.
    bounds_.right += 8;
    const int width = bounds_.right - bounds_.left;
    // Each line is shifted by half its spare width and everything is moved up so the top is 0:
    // with width 100 and a line ending at 60, dx is 20.
    for (const auto& l : lines_) {
        const int dx = (width - l.right) / 2;
        for (std::size_t i = l.first; i < l.end; ++i)
            glyphs_[i].box = moved(glyphs_[i].box, dx, -bounds_.top);
    }
    build_coverage_map();
}

// Each stored glyph owns a bitmap from FT_Glyph_To_Bitmap; freeing them takes the shared lock like
// every other FreeType call.
text_layout::~text_layout() {
    std::lock_guard lock(freetype_mutex);
    for (auto& g : glyphs_)
        FT_Done_Glyph(reinterpret_cast<FT_Glyph>(g.bitmap));
}

// Precomputes one coverage byte per pixel of the union of glyph boxes. The map is skipped and left
// empty when the area is empty or above 4,194,304 points (2048 by 2048); sizes are computed in
// long long so huge boxes cannot overflow int.
void text_layout::build_coverage_map() {
    if (glyphs_.empty()) return;
    rect area = glyphs_.front().box;
    for (const auto& g : glyphs_)
        area = area.join(g.box);
    const long long columns = static_cast<long long>(area.right) - area.left + 1;
    const long long rows = static_cast<long long>(area.bottom) - area.top + 1;
    constexpr long long max_map_points = 1 << 22;
    if (columns <= 0 || rows <= 0 || columns * rows > max_map_points) return;
    map_area_ = area;
    map_.assign(static_cast<std::size_t>(columns * rows), 0);
    for (int y = area.top; y <= area.bottom; ++y) {
        std::uint8_t* row =
            map_.data() + static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(columns);
        for (int x = area.left; x <= area.right; ++x)
            row[x - area.left] = sample_glyphs(x, y);
    }
}

// The first glyph whose box holds the point answers, even where its own bitmap does not reach.
std::uint8_t text_layout::sample_glyphs(int x, int y) const {
    for (const auto& g : glyphs_) {
        const rect& b = g.box;
        if (x < b.left || x > b.right || y < b.top || y > b.bottom) continue;
        const FT_Bitmap& bm = g.bitmap->bitmap;
        const int bx = x - b.left, by = y - b.top;
        // Inside the box but beyond the bitmap's rows or width reads as no coverage rather than
        // past the buffer.
        if (by >= static_cast<int>(bm.rows) || bx >= static_cast<int>(bm.width)) return 0;
        // abs(pitch) keeps the row stride positive for bitmaps FreeType stores bottom-up.
        return bm.buffer[std::abs(bm.pitch) * by + bx];
    }
    return 0;
}

tile_text_painter::tile_text_painter(std::uint8_t* pixels, int row_bytes, int width, int height,
                                     double top_latitude, double latitude_span, double west_longitude,
                                     double longitude_span, double rotation, const vec2f& centre,
                                     const vec2f& size)
    : pixels_(pixels),
      row_bytes_(row_bytes),
      width_(width),
      height_(height),
      top_(top_latitude),
      latitude_span_(latitude_span),
      west_(west_longitude),
      longitude_span_(longitude_span),
      rotation_(rotation),
      centre_(centre),
      size_(size) {}

// Longitude grows to the right from west_, latitude grows downward from top_, each scaled by
// pixels per degree.
point tile_text_painter::to_raster(const vec2f& g) const {
    // Kept well inside int so that far-away or damaged label positions convert safely.
    auto to_int = [](double v) {
        // NaN goes to the far-away value and finite values are clamped to plus or minus 1e8, so
        // the int cast is always defined.
        return std::isnan(v) ? 100000000 : static_cast<int>(std::clamp(v, -1e8, 1e8));
    };
    return {to_int((g.x - west_) * width_ / longitude_span_),
            to_int((top_ - g.y) * height_ / latitude_span_)};
}

namespace {

// One end of a row span: its column and its texture coordinates as raw edge step counts until
// normalised.
struct span_end {
    int x;
    float u, v;
};

struct span {
    bool used = false;
    span_end left, right;
};

// Visits every pixel of the digital line from a to b, both ends included.
template <class Visit>
void trace(point a, point b, Visit&& visit) {
    // Bresenham's integer line walk: err tracks the error against both axes, and each step moves
    // x, y or both, so every visited pixel touches the previous one.
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x, y = a.y;
    for (;;) {
        visit(x, y);
        if (x == b.x && y == b.y) return;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

}  // namespace

void tile_text_painter::draw_text(const std::string& text, const font_style& style) {
    draw(&text, nullptr, style);
}

void tile_text_painter::draw_text(const text_layout& layout, const font_style& style) {
    draw(nullptr, &layout, style);
}

void tile_text_painter::draw(const std::string* text, const text_layout* laid_out, const font_style& style) {
    // The negated comparisons also reject NaN spans, since NaN > 0 is false.
    if (!pixels_ || width_ <= 0 || height_ <= 0 || !(longitude_span_ > 0) || !(latitude_span_ > 0)) return;
    // No tile shows more than the whole globe, 360 by 180 degrees; a larger box comes from a damaged row,
    // and walking and filling it pixel by pixel would hold the tile pipeline for seconds.
    const float long_side = std::max(std::fabs(size_.x), std::fabs(size_.y));
    const float short_side = std::min(std::fabs(size_.x), std::fabs(size_.y));
    if (!(long_side <= 360.0f && short_side <= 180.0f)) return;
    const vec2f half(size_.x / 2, size_.y / 2);
    auto corner = [&](float sx, float sy) {
        return to_raster(vec2f(sx * half.x, sy * half.y).rotate(rotation_) + centre_);
    };
    const point top_left = corner(-1, 1), top_right = corner(1, 1), bottom_left = corner(-1, -1),
                bottom_right = corner(1, -1);
    std::vector<span> spans(static_cast<std::size_t>(height_));
    bool any = false;
    // Start at -1 so each edge's first pixel gets step 0 and its final value is the edge length
    // minus one.
    int counters[4] = {-1, -1, -1, -1};
    // Edges in order left, top, right, bottom; each pixel's texture coordinate comes from its edge and
    // the edge's step counter.
    auto walk = [&](int edge, point a, point b) {
        // Counters advance even for rows outside the raster, so the coordinates of rows on the
        // tile stay true to the whole edge.
        trace(a, b, [&](int x, int y) {
            const int c = ++counters[edge];
            if (y < 0 || y >= height_) return;
            span_end e{x, 0, 0};
            switch (edge) {
                case 0:
                    e.u = 0, e.v = static_cast<float>(c);
                    break;
                case 1:
                    e.u = static_cast<float>(c), e.v = 0;
                    break;
                case 2:
                    // -1 marks the far edge; normal() turns any negative value into 1.0.
                    e.u = -1, e.v = static_cast<float>(c);
                    break;
                default:
                    e.u = static_cast<float>(c), e.v = -1;
                    break;
            }
            span& s = spans[static_cast<std::size_t>(y)];
            // Each row keeps only its leftmost and rightmost edge pixels, which bound the quad's
            // span on that row.
            if (!s.used) {
                s.used = true;
                s.left = s.right = e;
                any = true;
            } else if (x < s.left.x) {
                s.left = e;
            } else if (x > s.right.x) {
                s.right = e;
            }
        });
    };
    walk(0, top_left, bottom_left);
    walk(1, top_left, top_right);
    walk(2, top_right, bottom_right);
    walk(3, bottom_left, bottom_right);
    if (!any) return;
    std::optional<text_layout> own;
    // With only text given, a layout is built here once the box is known to touch the raster, and
    // lives in own until the call returns.
    if (!laid_out) laid_out = &own.emplace(*text, style);
    const text_layout& layout = *laid_out;
    // A box one pixel wide or high has a zero counter; its coordinate is then 0, never a division by zero.
    auto normal = [](float value, int counter) {
        if (value < 0) return 1.0f;
        // Divides by the top edge's final count for u and the left edge's for v: step 10 of a top
        // edge whose counter ended at 49 gives u ≈ 0.204.
        return counter > 0 ? value / static_cast<float>(counter) : 0.0f;
    };
    const float a = style.colour.alpha;
    // Colour channels are cut to 5 bits to match the 16-bit texels: 0.5 * 31 truncates to 15.
    const float cr = static_cast<float>(static_cast<int>(style.colour.red * 31)),
                cg = static_cast<float>(static_cast<int>(style.colour.green * 31)),
                cb = static_cast<float>(static_cast<int>(style.colour.blue * 31));
    const bool shadow = style.has_shadow();
    // Every 5-bit channel value each coverage value turns into, worked out as each pixel would, on first
    // use per label: glyphs cover much of a label's box, and a box spans thousands of pixels.
    struct channel_mix {
        bool ready = false;
        std::uint8_t red[32], green[32], blue[32];
    };
    std::vector<channel_mix> text_mix(256), shadow_mix(256);
    auto text_channels = [&](std::uint8_t c) -> const channel_mix& {
        channel_mix& m = text_mix[c];
        if (!m.ready) {
            // Linear mix toward the text colour with t = coverage * alpha / 255; coverage 255 at
            // alpha 1 replaces the channel with the text colour.
            const float t = c * a / 255;
            for (int i = 0; i < 32; ++i) {
                const float value = static_cast<float>(i);
                m.red[i] = static_cast<std::uint8_t>(static_cast<int>(value * (1 - t) + cr * t) & 31);
                m.green[i] = static_cast<std::uint8_t>(static_cast<int>(value * (1 - t) + cg * t) & 31);
                m.blue[i] = static_cast<std::uint8_t>(static_cast<int>(value * (1 - t) + cb * t) & 31);
            }
            m.ready = true;
        }
        return m;
    };
    auto shadow_channels = [&](std::uint8_t c) -> const channel_mix& {
        channel_mix& m = shadow_mix[c];
        if (!m.ready) {
            // The shadow only darkens: with coverage 128 and alpha 1, d ≈ 0.498, so channel 20
            // becomes 9.
            const float d = 1 - c * a / 255;
            for (int i = 0; i < 32; ++i)
                m.red[i] = m.green[i] = m.blue[i] =
                    static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(i) * d) & 31);
            m.ready = true;
        }
        return m;
    };
    for (int y = 0; y < height_; ++y) {
        span& s = spans[static_cast<std::size_t>(y)];
        if (!s.used) continue;
        for (span_end* e : {&s.left, &s.right}) {
            e->u = normal(e->u, counters[1]);
            e->v = normal(e->v, counters[0]);
        }
        const int n = s.right.x - s.left.x + 1;
        std::uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * row_bytes_;
        // Columns left of the raster are skipped, and with a shadow a span stops past its right edge, so
        // the walk starts at the first column that can change and ends at the last one.
        const int first = std::max(0, -s.left.x);
        const int last = shadow ? std::min(n, width_ - s.left.x) : n;
        if (first > last) continue;
        // Columns past the right edge wrap round to the left one; counted rather than divided per pixel.
        int column = (s.left.x + first) % width_;
        // The column counter wraps to 0 at the raster width instead of taking a modulo on every
        // pixel.
        for (int k = first; k <= last; ++k, column = column + 1 == width_ ? 0 : column + 1) {
            // u and v are interpolated linearly along the span from its left end to its right end.
            const float u = s.left.u + static_cast<float>(k) * (s.right.u - s.left.u) / static_cast<float>(n);
            const float v = s.left.v + static_cast<float>(k) * (s.right.v - s.left.v) / static_cast<float>(n);
            std::uint8_t* texel = row + 2 * column;
            const std::uint8_t c = layout.coverage(u, v);
            const channel_mix* mix;
            if (c > 0) {
                mix = &text_channels(c);
            } else if (shadow) {
                const std::uint8_t sc = layout.coverage(u - style.shadow.x, v - style.shadow.y);
                if (sc == 0) continue;
                mix = &shadow_channels(sc);
            } else {
                continue;
            }
            // Texels are big-endian 16-bit: the top bit is kept as it was, and red, green and blue
            // are 5 bits each, each replaced through the mix table.
            const std::uint16_t w = static_cast<std::uint16_t>(texel[0] << 8 | texel[1]);
            const std::uint16_t out =
                static_cast<std::uint16_t>((w & 0x8000) | mix->red[(w >> 10) & 31] << 10 |
                                           mix->green[(w >> 5) & 31] << 5 | mix->blue[w & 31]);
            texel[0] = static_cast<std::uint8_t>(out >> 8);
            texel[1] = static_cast<std::uint8_t>(out);
        }
    }
}

// Paints only pixels with coverage, the colour scaled by coverage / 255; blend mode merges with
// the image, otherwise the pixel is overwritten.
void draw_layout(offscreen_image& image, const text_layout& layout, const font_style& style,
                 const color4f& colour, point origin) {
    const point s = layout.size();
    for (int y = 0; y < s.y; ++y)
        for (int x = 0; x < s.x; ++x) {
            const std::uint8_t c = layout.coverage_at(x, y);
            if (c == 0) continue;
            const color4f scaled_colour = scaled(colour, c / 255.0f);
            if (style.blend) {
                image.blend_pixel(origin.x + x, origin.y + y, scaled_colour);
            } else {
                image.set_pixel(origin.x + x, origin.y + y, scaled_colour);
            }
        }
}

void offscreen_image::draw_label(const std::string& text, const font_style& style, const rect& area) {
    text_layout layout(text, style);
    point s = layout.size();
    // A shadow widens and heightens the box used for alignment by 4 pixels.
    if (style.has_shadow()) s += point(4, 4);
    const int a = style.alignment;
    const int rw = area.right - area.left, rh = area.bottom - area.top;
    int x = area.left, y = area.top;
    // Bits 1 and 2 together centre horizontally, bit 2 alone aligns right, anything else aligns
    // left: an area 200 wide with a 60-pixel label centred starts at left + 70. Bits 16 and 32
    // work the same way vertically.
    if ((a & 1) && (a & 2)) {
        x = area.left + (rw - s.x) / 2;
    } else if (a & 2) {
        x = area.right - s.x;
    }
    if ((a & 16) && (a & 32)) {
        y = area.top + (rh - s.y) / 2;
    } else if (a & 32) {
        y = area.bottom - s.y;
    }
    // The shadow is the layout drawn in black at the four diagonal one-pixel offsets before the
    // text goes on top.
    if (style.has_shadow())
        for (const point d : {point(-1, -1), point(1, -1), point(1, 1), point(-1, 1)})
            draw_layout(*this, layout, style, color4f_black, point(x, y) + d);
    draw_layout(*this, layout, style, style.colour, {x, y});
}
