// Plain pixel buffers at depths 8, 16, 24 and 32 and the colour conversions between them; every picture the
// application decodes, draws, composites or saves lives in one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// A colour with 16-bit channels, as the drawing calls take it.
struct rgb_color {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    bool operator==(const rgb_color&) const = default;
};

// Right and bottom are exclusive.
struct pixel_rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    pixel_rect intersect(const pixel_rect& o) const;
    // The smallest rectangle holding both; an empty operand is ignored.
    pixel_rect unite(const pixel_rect& o) const;
    bool operator==(const pixel_rect&) const = default;
};

// Pixel layouts:
//   8  one byte per pixel, an index into the buffer's colour table;
//   16 big-endian 1-5-5-5 words (bit 15 a flag, written 0 by decoders and drawing calls);
//   24 three bytes red, green, blue;
//   32 native 32-bit words with alpha in the top byte (0xAARRGGBB).
class pixel_buffer {
  public:
    pixel_buffer() = default;
    pixel_buffer(const pixel_buffer&) = delete;
    pixel_buffer& operator=(const pixel_buffer&) = delete;

    // Allocates zeroed pixels; false (and an empty buffer) for a bad size or depth or when memory runs out.
    bool create(int width, int height, int depth);
    void release();
    void swap(pixel_buffer& other) noexcept;

    bool empty() const { return !data_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    int row_bytes() const { return row_bytes_; }
    std::uint8_t* pixels() { return data_.get(); }
    const std::uint8_t* pixels() const { return data_.get(); }
    std::uint8_t* row(int y) { return data_.get() + static_cast<std::ptrdiff_t>(y) * row_bytes_; }
    const std::uint8_t* row(int y) const { return data_.get() + static_cast<std::ptrdiff_t>(y) * row_bytes_; }
    pixel_rect bounds() const { return {0, 0, width_, height_}; }

    // Only meaningful at depth 8; 256 entries once created.
    std::vector<rgb_color>& color_table() { return color_table_; }
    const std::vector<rgb_color>& color_table() const { return color_table_; }
    // The grey table of decoded greyscale pictures: index 0 is white, 255 black.
    void set_inverted_grey_table();

    rgb_color get_pixel(int x, int y) const;
    void set_pixel(int x, int y, const rgb_color& c);
    // Fills the rectangle (clipped to the buffer) with one colour.
    void fill(const pixel_rect& r, const rgb_color& c);
    // The colour-table index closest to c (depth 8 only).
    int nearest_index(const rgb_color& c) const;

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    int row_bytes_ = 0;
    std::vector<rgb_color> color_table_;
};

// Largest width or height any buffer may have, whatever the caller's pixel cap.
constexpr int max_dimension = 1 << 15;

inline std::uint16_t pack_555(unsigned r8, unsigned g8, unsigned b8) {
    return static_cast<std::uint16_t>(((r8 >> 3) << 10) | ((g8 >> 3) << 5) | (b8 >> 3));
}
inline std::uint16_t pack_555(const rgb_color& c) {
    return static_cast<std::uint16_t>(((c.red >> 11) << 10) | ((c.green >> 11) << 5) | (c.blue >> 11));
}
inline void store_be16(std::uint8_t* p, std::uint16_t w) {
    p[0] = static_cast<std::uint8_t>(w >> 8);
    p[1] = static_cast<std::uint8_t>(w);
}
inline std::uint16_t load_be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
// A 5-bit channel widened to 8 bits so that 31 becomes 255.
inline unsigned widen5(unsigned v) {
    return (v << 3) | (v >> 2);
}
inline rgb_color color_from_555(std::uint16_t w) {
    auto ch = [](unsigned v) { return static_cast<std::uint16_t>(widen5(v & 31) * 257); };
    return {ch(w >> 10), ch(w >> 5), ch(w)};
}
inline rgb_color color_from_8(unsigned r, unsigned g, unsigned b) {
    return {static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
            static_cast<std::uint16_t>(b * 257)};
}
inline std::uint32_t pack_argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace media
