// Offscreen pictures: owned pixel buffers with their drawing port, decoded from encoded bytes, drawn into,
// blended and saved. Decoding runs on several threads, so every create, decode, export and text call takes
// image_mutex.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/geometry.h"
#include "platform/media/graphics_port.h"
#include "platform/media/image_codec.h"
#include "platform/media/pixel_buffer.h"

class text_style;
class media_handle;
class sprite_image;
struct color4f;
struct font_style;

// Guards every call that creates, decodes, exports or measures pictures. Re-entrant: a holder may call
// another operation that takes it.
extern std::recursive_mutex image_mutex;

using rgb_color = media::rgb_color;

// Pictures declaring more pixels than this are refused before anything is allocated.
long long max_image_pixels();
void set_max_image_pixels(long long pixels);

class offscreen_image {
  public:
    offscreen_image() = default;
    ~offscreen_image() { release(); }
    offscreen_image(const offscreen_image&) = delete;
    offscreen_image& operator=(const offscreen_image&) = delete;

    // Drops the pixels; every field becomes zero.
    void release();
    void swap(offscreen_image& other) noexcept;

    // A new buffer of the size and depth, erased with the colour. Throws std::runtime_error
    // "can't create blank offscreen image"; the size fields then hold the asked size and there are no pixels.
    void create_blank(point size, int depth, const rgb_color& background);
    // This image becomes a copy of the other (same size, depth and pixels); same error as create_blank.
    void copy_from(const offscreen_image& other);
    // Copies the whole of the other image into this one with its top left at the point.
    void copy_into(const offscreen_image& other, point at);

    // Decoders: the format is a file type name ("jpg", "png", "gif", "tif"; others mean JPEG); depth 0 keeps
    // the picture's own depth. False on any failure, and then the image is exactly as it was before.
    bool load_handle(const media_handle& handle, const std::string& format, int depth);
    bool load_stream(std::istream& in, const std::string& format, int depth);
    bool load_bytes(const std::uint8_t* data, std::size_t size, const std::string& format, int depth);
    // Decodes a sprite frame's bytes; a non-zero depth is also written into the frame's description.
    bool load_frame(const media_handle& data, sprite_image& frame, int depth);

    // Saves the image as a 24-bit picture in the format of the file name's extension (JPEG when it has none);
    // true only when the file was written. A failure gives the system's error number in `error`.
    bool export_file(const std::string& path, int* error = nullptr);

    // Blends another image in as a watermark, kept at least 5 pixels inside the right and bottom edges; its
    // black pixels leave this image unchanged.
    void stamp(const offscreen_image& other, point at, float alpha);
    // The pixel as a colour of four floats; (0, 0, 0, 1) outside the image.
    color4f pixel(int x, int y) const;
    // 32-bit images only: every pixel's alpha becomes alpha × 255.
    void set_alpha(double alpha);
    // Mixes the colour in by its alpha (depths 16 and 32); nothing outside the image.
    void blend_pixel(int x, int y, const color4f& c);
    // 16-bit images only: the pixel becomes the colour's 16-bit word.
    void set_pixel(int x, int y, const color4f& c);

    // One line of text placed in the rectangle by the style's alignment.
    void draw_text_aligned(const std::string& text, const text_style& style, const rect& area);
    // A label laid out with FreeType and placed in the rectangle by the style's alignment, over a black
    // outline when the style has a shadow.
    void draw_label(const std::string& text, const font_style& style, const rect& area);

    point size() const { return {width_, height_}; }
    media::pixel_buffer* pixmap() { return world_.get(); }
    const media::pixel_buffer* pixmap() const { return world_.get(); }
    media::graphics_port* port() { return world_ ? &port_ : nullptr; }

    std::uint8_t* pixels() const { return pixels_; }
    int row_bytes() const { return row_bytes_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    bool empty() const { return !world_; }

  private:
    void adopt(std::unique_ptr<media::pixel_buffer> world);
    bool decode(const std::uint8_t* data, std::size_t size, const std::string& format, int depth,
                bool compare_argument_depth);

    std::unique_ptr<media::pixel_buffer> world_;
    media::graphics_port port_;
    std::uint8_t* pixels_ = nullptr;
    int row_bytes_ = 0;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
};

// Makes an image's port (or a window's) current for the guard's lifetime, restoring the previous one.
class port_guard {
  public:
    explicit port_guard(offscreen_image& image) : scope_(image.port()) {}
    explicit port_guard(media::graphics_port* port) : scope_(port) {}

  private:
    media::scoped_port scope_;
};

// A rectangle of the drawing calls from a view rectangle.
inline media::pixel_rect to_pixel_rect(const rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}
