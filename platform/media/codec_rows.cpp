/*
 * Converts one decoded row of grey, RGB, padded RGB, RGBA or palette pixels into a pixel_buffer
 * row of depth 8, 16, 24 or 32. The order the code relies on: obtain_target gives a buffer of the
 * declared size, prepare_table sets its 8-bit colour table, then convert_row fills each row. At
 * depth 8 palette rows are stored as raw indices and every other kind as inverted grey, so a row
 * only reads right with the table prepare_table set for the same kind.
 */
#include "platform/media/codec_rows.h"

#include <bit>
#include <cstring>

namespace media::detail {

namespace {

// Luminance of an RGB pixel, as greyscale pictures are stored (index 0 white).
inline std::uint8_t inverted_luma(unsigned r, unsigned g, unsigned b) {
    // The weights add to 256, so the shift divides by 256: white (255, 255, 255) gives 255 and is
    // stored as 0, black as 255.
    return static_cast<std::uint8_t>(255 - ((r * 77 + g * 150 + b * 29) >> 8));
}

// Shared slow path: read yields one pixel as 8-bit channels and the target depth picks the
// packing; any depth other than 8, 16 or 24 is written as 32-bit words in native byte order.
template <class Read>
void write_row(const Read& read, int width, pixel_buffer& target, int y) {
    std::uint8_t* out = target.row(y);
    unsigned r, g, b, a;
    switch (target.depth()) {
        case 8:
            for (int x = 0; x < width; ++x) {
                read(x, r, g, b, a);
                out[x] = inverted_luma(r, g, b);
            }
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                read(x, r, g, b, a);
                store_be16(out + 2 * x, pack_555(r, g, b));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x) {
                read(x, r, g, b, a);
                out[3 * x] = static_cast<std::uint8_t>(r);
                out[3 * x + 1] = static_cast<std::uint8_t>(g);
                out[3 * x + 2] = static_cast<std::uint8_t>(b);
            }
            break;
        default:
            for (int x = 0; x < width; ++x) {
                read(x, r, g, b, a);
                const std::uint32_t v = pack_argb(a, r, g, b);
                std::memcpy(out + 4 * x, &v, 4);
            }
            break;
    }
}

// The hot path of tile decoding; the restrict pointers let the compiler vectorise it.
[[gnu::optimize("O3")]] void rgb_row_to_555(const std::uint8_t* __restrict src, std::uint8_t* __restrict out,
                                            int width) {
    for (int x = 0; x < width; ++x) {
        // Keeps the top five bits of each channel, red in bits 10–14, green 5–9, blue 0–4, written
        // high byte first; (255, 0, 255) gives 0x7C1F, stored as 0x7C then 0x1F.
        const unsigned w = (static_cast<unsigned>(src[3 * x] & 0xF8) << 7) |
                           (static_cast<unsigned>(src[3 * x + 1] & 0xF8) << 2) | (src[3 * x + 2] >> 3);
        out[2 * x] = static_cast<std::uint8_t>(w >> 8);
        out[2 * x + 1] = static_cast<std::uint8_t>(w);
    }
}

[[gnu::optimize("O3")]] void rgbx_row_to_555(const std::uint8_t* __restrict src, std::uint8_t* __restrict out,
                                             int width) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * x, 4);
        // Bytes red, green, blue, pad: red is the low byte on little-endian machines.
        const std::uint32_t r = v & 0xF8, g = (v >> 8) & 0xF8, b = (v >> 19) & 0x1F;
        const std::uint16_t w = static_cast<std::uint16_t>(r << 7 | g << 2 | b);
        // Swapping the bytes gives the same high-byte-first order as rgb_row_to_555; this path is
        // only taken on little-endian machines.
        const std::uint16_t be = static_cast<std::uint16_t>(w << 8 | w >> 8);
        std::memcpy(out + 2 * x, &be, 2);
    }
}

}  // namespace

// Takes a direct loop or copy where the kind and depth allow, otherwise write_row with a reader
// for the kind; src holds width pixels of 1, 3 or 4 bytes.
void convert_row(row_kind kind, const std::uint8_t* src, int width, const palette_entry* palette,
                 int palette_size, pixel_buffer& target, int y) {
    switch (kind) {
        case row_kind::grey:
            if (target.depth() == 8) {
                std::uint8_t* out = target.row(y);
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<std::uint8_t>(255 - src[x]);
                return;
            }
            write_row([src](int x, unsigned& r, unsigned& g, unsigned& b,
                            unsigned& a) { r = g = b = src[x], a = 255; },
                      width, target, y);
            return;
        case row_kind::rgb:
            if (target.depth() == 16) {
                rgb_row_to_555(src, target.row(y), width);
                return;
            }
            write_row([src](int x, unsigned& r, unsigned& g, unsigned& b,
                            unsigned& a) { r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2], a = 255; },
                      width, target, y);
            return;
        case row_kind::rgbx:
            if (target.depth() == 16 && std::endian::native == std::endian::little) {
                rgbx_row_to_555(src, target.row(y), width);
                return;
            }
            write_row([src](int x, unsigned& r, unsigned& g, unsigned& b,
                            unsigned& a) { r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = 255; },
                      width, target, y);
            return;
        case row_kind::rgba:
            write_row(
                [src](int x, unsigned& r, unsigned& g, unsigned& b, unsigned& a) {
                    r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
                },
                width, target, y);
            return;
        case row_kind::indexed:
            if (target.depth() == 8) {
                // Indices go in unchanged; their colours come from the table prepare_table builds.
                std::memcpy(target.row(y), src, static_cast<std::size_t>(width));
                return;
            }
            write_row(
                [=](int x, unsigned& r, unsigned& g, unsigned& b, unsigned& a) {
                    const int i = src[x];
                    // Indices past the palette read as black.
                    if (i < palette_size) {
                        r = palette[i].r, g = palette[i].g, b = palette[i].b;
                    } else {
                        r = g = b = 0;
                    }
                    a = 255;
                },
                width, target, y);
            return;
    }
}

// Only 8-bit targets get a table: palette rows get 256 entries, the palette's first 256 colours
// and default colours for the rest, and every other kind gets the inverted grey table matching
// convert_row's inverted bytes.
void prepare_table(row_kind kind, const palette_entry* palette, int palette_size, pixel_buffer& target) {
    if (target.depth() != 8) return;
    if (kind != row_kind::indexed) {
        target.set_inverted_grey_table();
        return;
    }
    auto& table = target.color_table();
    table.assign(256, rgb_color{});
    for (int i = 0; i < palette_size && i < 256; ++i)
        table[static_cast<std::size_t>(i)] = color_from_8(palette[i].r, palette[i].g, palette[i].b);
}

// The product is only formed once both sides are positive and within max_dimension.
bool size_allowed(long long width, long long height, long long max_pixels) {
    return width > 0 && height > 0 && width <= max_dimension && height <= max_dimension &&
           width * height <= max_pixels;
}

// Null when the declared size is refused, when the depth asked for (options.depth, or the declared
// one when that is 0) is not 8, 16, 24 or 32, when no provider is set, or when its buffer is empty
// or of another size.
pixel_buffer* obtain_target(const image_info& declared, const decode_options& options,
                            const target_provider& provider) {
    if (!size_allowed(declared.width, declared.height, options.max_pixels)) return nullptr;
    image_info asked = declared;
    if (options.depth != 0) asked.depth = options.depth;
    if (asked.depth != 8 && asked.depth != 16 && asked.depth != 24 && asked.depth != 32) return nullptr;
    pixel_buffer* target = provider ? provider(asked) : nullptr;
    if (!target || target->empty() || target->width() != declared.width ||
        target->height() != declared.height)
        return nullptr;
    return target;
}

}  // namespace media::detail
