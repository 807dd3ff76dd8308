/*
 * Implements the rectangle arithmetic and the pixel buffer: creating and releasing storage,
 * reading one pixel, and filling rectangles at each of the four depths. Every pixel write here
 * goes through fill, which clips the rectangle to the buffer first. At depth 8 the colour table is
 * used in both directions: get_pixel looks an index up in it, and fill picks the nearest entry for
 * a colour.
 */
#include "platform/media/pixel_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media {

// Each edge takes the inner of the two, for example {0,0,10,10} with {5,5,20,20} gives
// {5,5,10,10}. Disjoint rectangles collapse to the default {0,0,0,0}, so every empty result has
// the same form.
pixel_rect pixel_rect::intersect(const pixel_rect& o) const {
    pixel_rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                 std::min(bottom, o.bottom)};
    if (r.empty()) return {};
    return r;
}

pixel_rect pixel_rect::unite(const pixel_rect& o) const {
    // Empty operands are skipped so that a default rectangle never stretches the union out to the
    // origin.
    if (o.empty()) return *this;
    if (empty()) return o;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
}

bool pixel_buffer::create(int width, int height, int depth) {
    // Releasing first means that any failure below leaves the buffer empty rather than holding the
    // old picture.
    release();
    if (width <= 0 || height <= 0 || width > max_dimension || height > max_dimension) return false;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    // Rows start on 4-byte boundaries, as the 32-bit readers expect.
    const std::size_t row =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth / 8) + 3) & ~std::size_t{3};
    // The largest case is 32768 × 4 bytes times 32768 rows. The product is done in size_t, while
    // row_bytes_ (131072 at most) still fits an int.
    const std::size_t total = row * static_cast<std::size_t>(height);
    data_.reset(new (std::nothrow) std::uint8_t[total]);
    // The nothrow new yields null instead of throwing, so running out of memory becomes a false
    // return.
    if (!data_) return false;
    std::memset(data_.get(), 0, total);
    width_ = width;
    height_ = height;
    depth_ = depth;
    row_bytes_ = static_cast<int>(row);
    // Zeroed 8-bit pixels are index 0, which this table makes white.
    if (depth == 8) set_inverted_grey_table();
    return true;
}

void pixel_buffer::release() {
    data_.reset();
    width_ = height_ = depth_ = row_bytes_ = 0;
    color_table_.clear();
}

void pixel_buffer::swap(pixel_buffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(depth_, other.depth_);
    std::swap(row_bytes_, other.row_bytes_);
    std::swap(color_table_, other.color_table_);
}

// Each entry is widened from 8 to 16 bits by ×257: i = 0 gives 255 × 257 = 65535 (white), and i =
// 255 gives 0 (black).
void pixel_buffer::set_inverted_grey_table() {
    color_table_.resize(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint16_t>((255 - i) * 257);
        color_table_[static_cast<std::size_t>(i)] = {v, v, v};
    }
}

rgb_color pixel_buffer::get_pixel(int x, int y) const {
    // An empty buffer or a point outside it reads as black.
    if (!data_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = row(y);
    switch (depth_) {
        case 8:
            return color_table_[p[x]];
        case 16:
            // The stored word is big-endian, so it is loaded byte by byte whatever the machine's
            // order. The flag bit is dropped by the 5-bit masks.
            return color_from_555(load_be16(p + 2 * x));
        case 24:
            return color_from_8(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
        default: {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * x, 4);
            // Alpha in the top byte is ignored; only the three colour bytes are widened.
            return color_from_8((v >> 16) & 255, (v >> 8) & 255, v & 255);
        }
    }
}

int pixel_buffer::nearest_index(const rgb_color& c) const {
    // An empty table leaves the answer 0.
    int best = 0;
    long long best_distance = -1;
    for (int i = 0; i < static_cast<int>(color_table_.size()); ++i) {
        const auto& t = color_table_[static_cast<std::size_t>(i)];
        // Differences are shifted down 4 bits, so colours that differ only in low bits count as
        // equally near. The largest term, 4095 squared times three, fits easily in long long.
        const long long dr = (int(t.red) - int(c.red)) >> 4, dg = (int(t.green) - int(c.green)) >> 4,
                        db = (int(t.blue) - int(c.blue)) >> 4;
        const long long d = dr * dr + dg * dg + db * db;
        // Strict less-than keeps the earlier index on a tie.
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

void pixel_buffer::set_pixel(int x, int y, const rgb_color& c) {
    // A one-pixel rectangle reuses fill's clipping, so coordinates outside the buffer write
    // nothing.
    fill({x, y, x + 1, y + 1}, c);
}

void pixel_buffer::fill(const pixel_rect& area, const rgb_color& c) {
    const pixel_rect r = area.intersect(bounds());
    if (r.empty() || !data_) return;
    switch (depth_) {
        case 8: {
            // The nearest table entry is looked up once for the whole fill, not once per pixel.
            const auto index = static_cast<std::uint8_t>(nearest_index(c));
            for (int y = r.top; y < r.bottom; ++y)
                std::memset(row(y) + r.left, index, static_cast<std::size_t>(r.width()));
            break;
        }
        case 16: {
            const std::uint16_t w = pack_555(c);
            std::uint8_t pair[2];
            // The word is stored big-endian into two bytes and then read back natively. Copying
            // native to each pixel therefore puts the bytes in stored order on any machine.
            store_be16(pair, w);
            std::uint16_t native;
            std::memcpy(&native, pair, 2);
            for (int y = r.top; y < r.bottom; ++y) {
                auto* p = row(y) + 2 * r.left;
                for (int x = 0; x < r.width(); ++x)
                    std::memcpy(p + 2 * x, &native, 2);
            }
            break;
        }
        case 24: {
            // Only the high byte of each 16-bit channel is kept, for example 0xABCD becomes 0xAB.
            const std::uint8_t cr = static_cast<std::uint8_t>(c.red >> 8),
                               cg = static_cast<std::uint8_t>(c.green >> 8),
                               cb = static_cast<std::uint8_t>(c.blue >> 8);
            for (int y = r.top; y < r.bottom; ++y) {
                auto* p = row(y) + 3 * r.left;
                for (int x = 0; x < r.width(); ++x, p += 3) {
                    p[0] = cr;
                    p[1] = cg;
                    p[2] = cb;
                }
            }
            break;
        }
        default: {
            // Pixels written here are always opaque (alpha 255).
            const std::uint32_t v = pack_argb(255, c.red >> 8, c.green >> 8, c.blue >> 8);
            for (int y = r.top; y < r.bottom; ++y) {
                auto* p = row(y) + 4 * r.left;
                for (int x = 0; x < r.width(); ++x)
                    std::memcpy(p + 4 * x, &v, 4);
            }
            break;
        }
    }
}

}  // namespace media
