// Pixel reading, writing and blending of offscreen images, and the watermark stamp.
#include <cstring>

#include "imaging/color_math.h"
#include "imaging/offscreen_image.h"

namespace {

// Unpacks a 32-bit pixel with alpha in the top byte, then red, green and blue, each byte divided
// by 255; 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.5.
color4f from_argb(std::uint32_t v) {
    return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
            static_cast<float>(v & 255) / 255.0f, static_cast<float>((v >> 24) & 255) / 255.0f};
}

std::uint32_t to_argb(const color4f& c) {
    auto ch = [](float f) { return static_cast<std::uint32_t>(static_cast<int>(f * 255) & 255); };
    return ch(c.alpha) << 24 | ch(c.red) << 16 | ch(c.green) << 8 | ch(c.blue);
}

}  // namespace

color4f offscreen_image::pixel(int x, int y) const {
    // No buffer, or a point off the image, reads as opaque black.
    if (!world_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 1};
    const std::uint8_t* row = world_->row(y);
    if (depth_ == 16) return color4f_from_word(media::load_be16(row + 2 * x));
    if (depth_ == 32) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return from_argb(v);
    }
    // Depths other than 16 and 32 go through the buffer's colour, whose 16-bit channels are scaled
    // by 65535; alpha is always 1.
    const rgb_color c = world_->get_pixel(x, y);
    return {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, 1};
}

void offscreen_image::set_pixel(int x, int y, const color4f& c) {
    if (!world_ || depth_ != 16 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    media::store_be16(world_->row(y) + 2 * x, color4f_to_word(c));
}

// Depths other than 16 and 32 are left unchanged.
void offscreen_image::blend_pixel(int x, int y, const color4f& c) {
    if (!world_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = world_->row(y);
    if (depth_ == 16) {
        const color4f old = color4f_from_word(media::load_be16(p + 2 * x));
        media::store_be16(p + 2 * x, color4f_to_word(scaled(c, c.alpha) + scaled(old, 1 - c.alpha)));
    } else if (depth_ == 32) {
        // 32-bit pixels hold alpha in their top byte.
        std::uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        v = to_argb(scaled(c, c.alpha) + scaled(from_argb(v), 1 - c.alpha));
        std::memcpy(p + 4 * x, &v, 4);
    }
}

void offscreen_image::stamp(const offscreen_image& other, point at, float alpha) {
    const point s = other.size();
    // Only the right and bottom edges are enforced: an image 100 wide and a stamp 20 wide at x 90
    // gives 110 > 95, so x becomes 75.
    if (at.x + s.x > width_ - 5) at.x = width_ - s.x - 5;
    if (at.y + s.y > height_ - 5) at.y = height_ - s.y - 5;
    for (int y = 0; y < s.y; ++y)
        for (int x = 0; x < s.x; ++x) {
            color4f c = other.pixel(x, y);
            // Near-black pixels, with every channel under 0.01, get alpha 0 so the blend leaves
            // them out; the stamp's own alpha is replaced by the given one.
            c.alpha = (c.red < 0.01f && c.green < 0.01f && c.blue < 0.01f) ? 0.0f : alpha;
            blend_pixel(x + at.x, y + at.y, c);
        }
}
