// Drawing ports over pixel buffers: the current port of each thread, its pen and colours, and the line,
// rectangle, rounded-rectangle, erase and copy calls that draw into it.
#pragma once

#include <functional>

#include "platform/media/pixel_buffer.h"

namespace media {

// Style bits of text faces.
enum text_face_bits { face_bold = 1, face_italic = 2, face_underline = 4 };

// The drawing state of one buffer. A window's port also tells its owner which area changed.
class graphics_port {
  public:
    explicit graphics_port(pixel_buffer* buffer = nullptr) : buffer_(buffer) {}

    pixel_buffer* buffer() const { return buffer_; }
    void set_buffer(pixel_buffer* buffer) { buffer_ = buffer; }

    rgb_color fore_color_{0, 0, 0};
    rgb_color back_color_{0xFFFF, 0xFFFF, 0xFFFF};
    int pen_x_ = 0;
    int pen_y_ = 0;
    int pen_width_ = 1;
    int pen_height_ = 1;
    int text_font_ = 0;
    int text_face_ = 0;
    int text_size_ = 0;  // 0: the default size, 12
    int text_mode_ = 1;
    // Text is cut to this box; an empty box leaves text to the buffer's edges.
    pixel_rect text_clip_{};
    // Called with the area that was copied into a window's port, so that the window can show it.
    std::function<void(const pixel_rect&)> on_changed_;

  private:
    pixel_buffer* buffer_;
};

// The calling thread's current port (null when none); each drawing thread has its own.
graphics_port* current_port();
void set_current_port(graphics_port* port);

// Makes a port current for the guard's lifetime and restores the one before.
class scoped_port {
  public:
    explicit scoped_port(graphics_port* port) : saved_(current_port()) { set_current_port(port); }
    ~scoped_port() { set_current_port(saved_); }
    scoped_port(const scoped_port&) = delete;
    scoped_port& operator=(const scoped_port&) = delete;

  private:
    graphics_port* saved_;
};

// Calls on the current port; without a current port they do nothing.
void set_fore_color(const rgb_color& c);
void set_back_color(const rgb_color& c);
void pen_size(int width, int height);
void move_to(int x, int y);
// A line from the pen to (x, y) drawn with the pen rectangle hanging right and below each point, clipped
// to the buffer; the pen ends at (x, y).
void line_to(int x, int y);
void erase_rect(const pixel_rect& r);
void paint_rect(const pixel_rect& r);
// The inside border of the rectangle, pen-size thick.
void frame_rect(const pixel_rect& r);
// Rectangles whose corners are quarters of an oval oval_width by oval_height.
void paint_round_rect(const pixel_rect& r, int oval_width, int oval_height);
void frame_round_rect(const pixel_rect& r, int oval_width, int oval_height);

// Copies src_rect of one buffer onto dst_rect of another, scaling by nearest pixel when the sizes differ,
// clipped to both buffers and converted between depths.
void copy_pixels(const pixel_buffer& src, pixel_buffer& dst, const pixel_rect& src_rect,
                 const pixel_rect& dst_rect);

// Drawing with an explicit port, used by the calls above.
void draw_line(graphics_port& port, int x0, int y0, int x1, int y1, const rgb_color& c);
void fill_round_rect(pixel_buffer& buffer, const pixel_rect& r, int oval_width, int oval_height,
                     const rgb_color& c);
void frame_round_rect(pixel_buffer& buffer, const pixel_rect& r, int oval_width, int oval_height,
                      int pen_width, int pen_height, const rgb_color& c);

}  // namespace media
