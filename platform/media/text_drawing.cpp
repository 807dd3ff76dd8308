/*
 * Turns Windows-1252 byte strings into FreeType glyphs and blends them into a pixel buffer. A
 * process-wide text_engine owns the FreeType library, one face per bold/italic variant and one
 * sized_font per variant and pixel size, all behind one mutex; callers reach glyphs only inside
 * with_font. draw_glyphs walks the text once, moving a pen by each glyph's rounded advance and
 * blending coverage either through per-thread 16-bit tables or pixel by pixel. It also reports
 * every glyph to a text probe when one watches the thread. The port-level calls read or set the
 * current port's text settings, and the font number is never used.
 */
#include "platform/media/text_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/media/font_files.h"
#include "platform/media/text_probe.h"

namespace media {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the other bytes are their own code points.
constexpr std::array<std::uint16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F go through the table; every other byte maps to the same number, so 0x41 stays
// 0x41 and 0xE9 stays 0xE9.
unsigned code_point(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252_high[byte - 0x80] : byte;
}

// Rendered 8-bit coverage of one character, width times rows bytes, row by row and without
// padding. left and top place it from the pen and the baseline, with top counting up from the
// baseline, and advance is the rounded pen step. An all-zero glyph is what a failed load leaves
// behind.
struct glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

// One face file at one pixel size with its metrics and the glyphs of all 256 bytes, rendered on first use.
struct sized_font {
    font_metrics metrics;
    // Null until get_glyph first renders that byte. unique_ptr keeps each glyph's address stable,
    // so references handed out stay valid until release.
    std::array<std::unique_ptr<glyph>, 256> glyphs;
};

class text_engine {
  public:
    // A function-local static, built on first use; its destructor releases FreeType at exit.
    static text_engine& instance() {
        static text_engine engine;
        return engine;
    }

    ~text_engine() { release(); }

    // Runs fn with the sized font under the engine's lock; false when no font file can be opened.
    template <class Fn>
    bool with_font(int face_bits, int size, Fn&& fn) {
        // fn runs with this non-recursive mutex held, so it must not call back into the engine: a
        // nested with_font would deadlock.
        std::lock_guard lock(mutex_);
        sized_font* font = find(face_bits, size);
        if (!font) return false;
        // By reference: a copy of the glyph would copy its coverage at every character.
        fn(*font, [this, face_bits, size, font](unsigned char byte) -> const glyph& {
            return get_glyph(*font, face_bits, size, byte);
        });
        return true;
    }

    // fonts_ go first so no cached glyph outlives the faces. The library is freed last, after
    // every face made from it. Everything is made again lazily on the next use.
    void release() {
        std::lock_guard lock(mutex_);
        fonts_.clear();
        for (auto& [key, face] : faces_)
            if (face) FT_Done_Face(face);
        faces_.clear();
        if (library_) FT_Done_FreeType(library_);
        library_ = nullptr;
    }

  private:
    // Faces are keyed only by the bold and italic bits, so underline and other face bits share one
    // face. A failed open is not cached and is tried again on the next call. A failed library init
    // leaves library_ null, so it is retried too.
    FT_Face face_for(int face_bits) {
        const int variant = face_bits & (face_bold | face_italic);
        auto it = faces_.find(variant);
        if (it != faces_.end()) return it->second;
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        const std::string path = sans_font_path(variant & face_bold, variant & face_italic);
        FT_Face face = nullptr;
        if (path.empty() || FT_New_Face(library_, path.c_str(), 0, &face) != 0) return nullptr;
        faces_[variant] = face;
        return face;
    }

    // A width of 0 tells FreeType to use the same value as the height.
    bool set_size(FT_Face face, int size) {
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0;
    }

    // Metrics are 26.6 fixed point, and adding 63 before the shift rounds up: an ascender of 700
    // (10.94 px) gives 763 >> 6 = 11. Leading is whatever the line height leaves beyond ascent and
    // descent, and never goes below zero.
    sized_font* find(int face_bits, int size) {
        const int variant = face_bits & (face_bold | face_italic);
        const auto key = std::make_pair(variant, size);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second.get();
        FT_Face face = face_for(variant);
        if (!face || !set_size(face, size)) return nullptr;
        auto font = std::make_unique<sized_font>();
        const FT_Size_Metrics& m = face->size->metrics;
        font->metrics.ascent = static_cast<int>((m.ascender + 63) >> 6);
        font->metrics.descent = static_cast<int>((-m.descender + 63) >> 6);
        font->metrics.leading =
            std::max(0, static_cast<int>(m.height >> 6) - font->metrics.ascent - font->metrics.descent);
        font->metrics.widest = static_cast<int>((m.max_advance + 63) >> 6);
        sized_font* raw = font.get();
        fonts_[key] = std::move(font);
        return raw;
    }

    const glyph& get_glyph(sized_font& font, int face_bits, int size, unsigned char byte) {
        auto& slot = font.glyphs[byte];
        if (slot) return *slot;
        // The slot is filled before loading. A character that fails to load therefore stays an
        // empty glyph with zero advance and is not retried.
        slot = std::make_unique<glyph>();
        FT_Face face = face_for(face_bits);
        // One face serves every size of its variant, so the size is set again here; another
        // sized_font may have changed it since find.
        if (face && set_size(face, size) && FT_Load_Char(face, code_point(byte), FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot g = face->glyph;
            slot->left = g->bitmap_left;
            slot->top = g->bitmap_top;
            slot->width = static_cast<int>(g->bitmap.width);
            slot->rows = static_cast<int>(g->bitmap.rows);
            // Rounds the 26.6 advance to the nearest pixel: 650 gives 682 >> 6 = 10.
            slot->advance = static_cast<int>((g->advance.x + 32) >> 6);
            slot->coverage.resize(static_cast<std::size_t>(slot->width) *
                                  static_cast<std::size_t>(slot->rows));
            // Rows in the FreeType bitmap lie pitch bytes apart, which can exceed the width. Only
            // width bytes of each row are kept, so coverage stays packed.
            const int pitch = std::abs(g->bitmap.pitch);
            for (int y = 0; y < slot->rows; ++y)
                std::copy_n(g->bitmap.buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                            slot->width,
                            slot->coverage.begin() + static_cast<std::ptrdiff_t>(y) * slot->width);
        }
        return *slot;
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    std::map<int, FT_Face> faces_;
    std::map<std::pair<int, int>, std::unique_ptr<sized_font>> fonts_;
};

// Sizes of zero or less fall back to 12 pixels, and sizes above 512 are capped. This limits how
// large a sized font's glyphs can get.
int effective_size(int size) {
    return size <= 0 ? 12 : std::min(size, 512);
}

// Linear blend from from to to by a/255, rounded: mix(0, 255, 128) = (32640 + 127) / 255 = 128.
inline std::uint8_t mix(unsigned from, unsigned to, unsigned a) {
    return static_cast<std::uint8_t>((from * (255 - a) + to * a + 127) / 255);
}

// Colour channels are 16-bit, and only their high byte is used. 16-bit buffers are read and
// written directly as big-endian 5-5-5 words. Other depths go through get_pixel and set_pixel.
void blend_coverage(pixel_buffer& b, const pixel_rect& clip, int x, int y, const rgb_color& c, unsigned a) {
    if (!clip.contains(x, y) || a == 0) return;
    const unsigned r = c.red >> 8, g = c.green >> 8, bl = c.blue >> 8;
    if (b.depth() == 16) {
        std::uint8_t* p = b.row(y) + 2 * x;
        const std::uint16_t w = load_be16(p);
        store_be16(p, pack_555(mix(widen5((w >> 10) & 31), r, a), mix(widen5((w >> 5) & 31), g, a),
                               mix(widen5(w & 31), bl, a)));
        return;
    }
    const rgb_color old = b.get_pixel(x, y);
    b.set_pixel(x, y,
                color_from_8(mix(old.red >> 8, r, a), mix(old.green >> 8, g, a), mix(old.blue >> 8, bl, a)));
}

// Every blend of one colour over a 5-bit channel, looked up instead of worked out at every pixel of every
// glyph: entry [coverage][old] is the new 5-bit channel, exactly as blend_coverage computes it.
struct blend_555 {
    // Each table is 256 by 32 bytes, so one colour costs 24 KiB for its three channels.
    std::array<std::array<std::uint8_t, 32>, 256> red, green, blue;

    explicit blend_555(const rgb_color& c) {
        auto fill = [](auto& table, unsigned to) {
            for (unsigned a = 0; a < 256; ++a)
                for (unsigned old = 0; old < 32; ++old)
                    table[a][old] = static_cast<std::uint8_t>(mix(widen5(old), to, a) >> 3);
        };
        fill(red, c.red >> 8);
        fill(green, c.green >> 8);
        fill(blue, c.blue >> 8);
    }
};

// Text comes in a handful of colours; each thread keeps the tables of the ones it drew last, so drawing
// needs no lock of its own.
const blend_555& blend_for(const rgb_color& c) {
    // Keyed by the high bytes only, so colours that differ only in their low bytes share a table.
    // Once 16 colours are cached, the next new colour clears the whole cache instead of evicting
    // one.
    thread_local std::map<std::array<std::uint16_t, 3>, std::unique_ptr<const blend_555>> recent;
    const std::array<std::uint16_t, 3> key = {static_cast<std::uint16_t>(c.red >> 8),
                                              static_cast<std::uint16_t>(c.green >> 8),
                                              static_cast<std::uint16_t>(c.blue >> 8)};
    const auto found = recent.find(key);
    if (found != recent.end()) return *found->second;
    if (recent.size() >= 16) recent.clear();
    return *recent.emplace(key, std::make_unique<const blend_555>(c)).first->second;
}

// The glyph over a 16-bit buffer, clipped once rather than at every pixel.
void blend_glyph_555(pixel_buffer& b, const pixel_rect& clip, const glyph& g, int gx, int gy,
                     const blend_555& t) {
    // The clip must lie within the buffer, as draw_glyphs makes sure. Example: gx = 7, width 8,
    // clip left 10 and right 12 give columns 3 up to 5, which are pixels 10 and 11. An empty row
    // range simply skips the loop.
    const int col_from = std::max(0, clip.left - gx), col_to = std::min(g.width, clip.right - gx);
    const int row_from = std::max(0, clip.top - gy), row_to = std::min(g.rows, clip.bottom - gy);
    if (col_from >= col_to) return;
    for (int row = row_from; row < row_to; ++row) {
        const std::uint8_t* cov = g.coverage.data() +
                                  static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) +
                                  static_cast<std::size_t>(col_from);
        const std::uint8_t* const end = cov + (col_to - col_from);
        std::uint8_t* at = b.row(gy + row) + 2 * (gx + col_from);
        for (; cov != end; ++cov, at += 2) {
            const unsigned a = *cov;
            // Zero coverage would leave every channel as it is, so the load and store are skipped.
            if (a == 0) continue;
            const unsigned w = load_be16(at);
            store_be16(at, static_cast<std::uint16_t>(t.red[a][(w >> 10) & 31] << 10 |
                                                      t.green[a][(w >> 5) & 31] << 5 | t.blue[a][w & 31]));
        }
    }
}

graphics_port default_settings;

// When there is no current port, default_settings supplies the values.
const graphics_port& settings() {
    return current_port() ? *current_port() : default_settings;
}

}  // namespace

// Each setter does nothing when there is no current port.
void text_font(int font_id) {
    if (current_port()) current_port()->text_font_ = font_id;
}
void text_face(int face_bits) {
    if (current_port()) current_port()->text_face_ = face_bits;
}
void text_size(int size) {
    if (current_port()) current_port()->text_size_ = size;
}
void text_mode(int mode) {
    if (current_port()) current_port()->text_mode_ = mode;
}

// The font number is ignored. The metrics stay all zero when no font file can be opened.
font_metrics get_font_metrics(int, int face, int size) {
    font_metrics out;
    text_engine::instance().with_font(face, effective_size(size),
                                      [&](sized_font& font, auto&&) { out = font.metrics; });
    return out;
}

// Sum of the rounded advances, with no kerning; 0 when no font can be opened.
int text_width(int, int face, int size, std::string_view text) {
    int width = 0;
    text_engine::instance().with_font(face, effective_size(size), [&](sized_font&, auto&& glyph_of) {
        for (const char ch : text)
            width += glyph_of(static_cast<unsigned char>(ch)).advance;
    });
    return width;
}

namespace {

// Draws the text, cut to the clip (the whole buffer when the clip is empty), and answers its width, in one
// pass under the engine's lock.
int draw_glyphs(pixel_buffer& buffer, const pixel_rect& text_clip, int face, int size, const rgb_color& color,
                int x, int baseline, std::string_view text) {
    // An empty text_clip means the whole buffer. Any other clip is cut to the buffer, so every
    // blend stays inside it.
    const pixel_rect clip = text_clip.empty() ? buffer.bounds() : buffer.bounds().intersect(text_clip);
    text_probe_note* note = text_probe_note::begin(buffer, clip, color, text);
    // Without a probe, text is always drawn. A probe in left_out mode still gets every glyph
    // recorded while the pixels stay as they were.
    const bool drawn = !note || note->texts_drawn();
    int pen = x;
    // The colour table is fetched once per call, before the engine lock is taken.
    const blend_555* blend = buffer.depth() == 16 ? &blend_for(color) : nullptr;
    text_engine::instance().with_font(face, effective_size(size), [&](sized_font&, auto&& glyph_of) {
        for (const char ch : text) {
            const glyph& g = glyph_of(static_cast<unsigned char>(ch));
            // gy = baseline - top puts the bitmap's first row top pixels above the baseline.
            const int gx = pen + g.left, gy = baseline - g.top;
            if (note) note->add_glyph(gx, gy, g.width, g.rows, g.coverage.data());
            if (!drawn) {
            } else if (blend) {
                blend_glyph_555(buffer, clip, g, gx, gy, *blend);
            } else {
                for (int row = 0; row < g.rows; ++row) {
                    const std::uint8_t* cov =
                        g.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width);
                    for (int col = 0; col < g.width; ++col)
                        blend_coverage(buffer, clip, gx + col, gy + row, color, cov[col]);
                }
            }
            pen += g.advance;
        }
    });
    // The underline is one pixel tall, on the row just below the baseline, and runs from x to the
    // final pen. The probe gets the line before it is clipped.
    if (face & face_underline) {
        const pixel_rect line{x, baseline + 1, pen, baseline + 2};
        if (note) note->add_rect(line);
        if (drawn) buffer.fill(line.intersect(clip), color);
    }
    if (note) note->end();
    // The same sum of advances that text_width returns.
    return pen - x;
}

}  // namespace

void draw_text(pixel_buffer& buffer, int, int face, int size, const rgb_color& color, int x, int baseline,
               std::string_view text) {
    // Nothing is drawn into an empty buffer.
    if (!buffer.empty()) draw_glyphs(buffer, {}, face, size, color, x, baseline, text);
}

font_metrics get_font_metrics() {
    const graphics_port& s = settings();
    return get_font_metrics(s.text_font_, s.text_face_, s.text_size_);
}

int text_width(std::string_view text) {
    const graphics_port& s = settings();
    return text_width(s.text_font_, s.text_face_, s.text_size_, text);
}

void draw_text(std::string_view text) {
    graphics_port* port = current_port();
    if (!port) return;
    pixel_buffer* buffer = port->buffer();
    // Without a drawable buffer the pen still moves by the measured width, so any following text
    // lands where it would have.
    port->pen_x_ += buffer && !buffer->empty()
                        ? draw_glyphs(*buffer, port->text_clip_, port->text_face_, port->text_size_,
                                      port->fore_color_, port->pen_x_, port->pen_y_, text)
                        : text_width(port->text_font_, port->text_face_, port->text_size_, text);
}

void release_text_fonts() {
    text_engine::instance().release();
}

}  // namespace media
