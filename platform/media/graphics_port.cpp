/*
 * Implements the port drawing calls. A thread-local pointer holds each thread's current port, and
 * the calls without a port read its pen, pen position and colours before passing them to
 * draw_line, fill_round_rect, frame_round_rect or the buffer's fill. Lines step along their major
 * axis and stamp the pen rectangle through plot. Rounded rectangles are filled one row at a time
 * from an elliptic corner inset. copy_pixels picks, row by row, a byte move, a 16-to-32 table
 * look-up or nearest-pixel sampling.
 */
#include "platform/media/graphics_port.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace media {

namespace {

// Starts null in every thread, so the port calls do nothing until a port is set on that thread.
thread_local graphics_port* current = nullptr;

// Paints one pen rectangle, or one pixel for the common 1 x 1 pen.
inline void plot(pixel_buffer& b, long long x, long long y, int pw, int ph, const rgb_color& c,
                 std::uint16_t word) {
    // A 1 by 1 pen is bounds-checked and written directly. For a 16-bit buffer it stores the
    // precomputed word instead of converting c again.
    if (pw == 1 && ph == 1) {
        if (x < 0 || y < 0 || x >= b.width() || y >= b.height()) return;
        if (b.depth() == 16) {
            store_be16(b.row(static_cast<int>(y)) + 2 * x, word);
            return;
        }
        b.set_pixel(static_cast<int>(x), static_cast<int>(y), c);
        return;
    }
    // A larger pen is dropped only when its rectangle misses the buffer completely; partly visible
    // stamps go to fill.
    if (x >= b.width() || y >= b.height() || x + pw <= 0 || y + ph <= 0) return;
    b.fill({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + pw), static_cast<int>(y + ph)}, c);
}

// Steps of a line along its major axis whose major coordinate keeps a pen of `pen` pixels in [0, limit).
void visible_steps(long long start, int direction, long long steps, int pen, int limit, long long& first,
                   long long& last) {
    // Forward: the pen at start+i is visible when start+i+pen > 0 and start+i <= limit-1. Backward
    // mirrors this with start-i. Example: start -10, forward, pen 1, limit 100, 200 steps gives
    // steps 10 to 109. When first > last, the caller's loop does not run.
    long long lo, hi;
    if (direction > 0) {
        lo = -pen + 1 - start;
        hi = limit - 1 - start;
    } else {
        lo = start - limit + 1;
        hi = start + pen - 1;
    }
    first = std::max(lo, 0LL);
    last = std::min(hi, steps);
}

// The horizontal span of row y inside a rounded rectangle; false when the row is outside it.
bool round_rect_span(const pixel_rect& r, int oval_width, int oval_height, int y, int& x0, int& x1) {
    if (r.empty() || y < r.top || y >= r.bottom) return false;
    // Radii are capped at half the rectangle. A zero or negative oval gives square corners with
    // the full span.
    const double rx = std::min(oval_width, r.width()) / 2.0, ry = std::min(oval_height, r.height()) / 2.0;
    x0 = r.left;
    x1 = r.right;
    if (rx <= 0 || ry <= 0) return true;
    // The corner is sampled at the row's centre. inset = rx(1 - sqrt(1 - t^2)) with t = dy/ry.
    // Example: ry = rx = 5 on the top row gives dy 4.5, t 0.9, inset 2.82, rounded to 3.
    const double yc = y + 0.5;
    double dy = 0;
    if (yc < r.top + ry) dy = r.top + ry - yc;
    if (yc > r.bottom - ry) dy = yc - (r.bottom - ry);
    if (dy <= 0) return true;
    const double t = dy / ry;
    const double inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - t * t));
    const int i = static_cast<int>(std::lround(inset));
    x0 = r.left + i;
    x1 = r.right - i;
    return x1 > x0;
}

}  // namespace

graphics_port* current_port() {
    return current;
}
void set_current_port(graphics_port* port) {
    current = port;
}

void set_fore_color(const rgb_color& c) {
    if (current) current->fore_color_ = c;
}
void set_back_color(const rgb_color& c) {
    if (current) current->back_color_ = c;
}
void pen_size(int width, int height) {
    if (!current) return;
    // Negative sizes become 0, which turns draw_line and frame_rect into no-ops.
    current->pen_width_ = std::max(width, 0);
    current->pen_height_ = std::max(height, 0);
}
void move_to(int x, int y) {
    if (!current) return;
    current->pen_x_ = x;
    current->pen_y_ = y;
}

void line_to(int x, int y) {
    if (!current) return;
    // The pen moves to (x, y) even when nothing could be drawn.
    draw_line(*current, current->pen_x_, current->pen_y_, x, y, current->fore_color_);
    current->pen_x_ = x;
    current->pen_y_ = y;
}

void draw_line(graphics_port& port, int x0, int y0, int x1, int y1, const rgb_color& c) {
    pixel_buffer* b = port.buffer();
    const int pw = port.pen_width_, ph = port.pen_height_;
    if (!b || b->empty() || pw <= 0 || ph <= 0) return;
    const std::uint16_t word = pack_555(c);
    // Differences are taken in long long, so endpoints at opposite int extremes do not overflow.
    const long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // A zero-length line still stamps the pen once.
    if (adx == 0 && ady == 0) {
        plot(*b, x0, y0, pw, ph, c, word);
        return;
    }
    // The minor coordinate at step i is the major step's exact position rounded half up, so a visible
    // part of a long line is found without walking the part outside the buffer.
    long long first, last;
    if (adx >= ady) {
        visible_steps(x0, sx, adx, pw, b->width(), first, last);
        // (2*i*ady + adx) / (2*adx) is i*ady/adx rounded half up. From (0,0) to (4,1), step 1
        // stays at y 0 and step 2 reaches y 1. Only the major axis is clipped here; plot rejects
        // stamps that are off the minor axis.
        for (long long i = first; i <= last; ++i)
            plot(*b, x0 + sx * i, y0 + sy * ((2 * i * ady + adx) / (2 * adx)), pw, ph, c, word);
    } else {
        visible_steps(y0, sy, ady, ph, b->height(), first, last);
        for (long long i = first; i <= last; ++i)
            plot(*b, x0 + sx * ((2 * i * adx + ady) / (2 * ady)), y0 + sy * i, pw, ph, c, word);
    }
}

void erase_rect(const pixel_rect& r) {
    if (current && current->buffer()) current->buffer()->fill(r, current->back_color_);
}

void paint_rect(const pixel_rect& r) {
    if (current && current->buffer()) current->buffer()->fill(r, current->fore_color_);
}

void frame_rect(const pixel_rect& r) {
    if (!current || !current->buffer() || r.empty()) return;
    pixel_buffer& b = *current->buffer();
    const rgb_color c = current->fore_color_;
    // The pen is capped to the rectangle, so a pen at least half as large fills it entirely. The
    // four strips overlap at the corners.
    const int pw = std::min(current->pen_width_, r.width()), ph = std::min(current->pen_height_, r.height());
    if (pw <= 0 || ph <= 0) return;
    b.fill({r.left, r.top, r.right, r.top + ph}, c);
    b.fill({r.left, r.bottom - ph, r.right, r.bottom}, c);
    b.fill({r.left, r.top, r.left + pw, r.bottom}, c);
    b.fill({r.right - pw, r.top, r.right, r.bottom}, c);
}

void fill_round_rect(pixel_buffer& b, const pixel_rect& r, int oval_width, int oval_height,
                     const rgb_color& c) {
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, b.height());
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (round_rect_span(r, oval_width, oval_height, y, x0, x1)) b.fill({x0, y, x1, y + 1}, c);
    }
}

void frame_round_rect(pixel_buffer& b, const pixel_rect& r, int oval_width, int oval_height, int pw, int ph,
                      const rgb_color& c) {
    if (pw <= 0 || ph <= 0) return;
    // The inner outline is the rectangle inset by the pen, with its ovals shrunk by twice the pen,
    // so the border keeps the pen's thickness around the curves.
    const pixel_rect inner{r.left + pw, r.top + ph, r.right - pw, r.bottom - ph};
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, b.height());
    for (int y = y0; y < y1; ++y) {
        int x0, x1, i0, i1;
        if (!round_rect_span(r, oval_width, oval_height, y, x0, x1)) continue;
        // Rows with no inner span, near the top and bottom or inside a thick pen, are filled
        // across.
        if (!round_rect_span(inner, oval_width - 2 * pw, oval_height - 2 * ph, y, i0, i1)) {
            b.fill({x0, y, x1, y + 1}, c);
            continue;
        }
        // min and max keep each piece inside the outer span when the inner span reaches past it.
        b.fill({x0, y, std::min(i0, x1), y + 1}, c);
        b.fill({std::max(i1, x0), y, x1, y + 1}, c);
    }
}

void paint_round_rect(const pixel_rect& r, int oval_width, int oval_height) {
    if (current && current->buffer())
        fill_round_rect(*current->buffer(), r, oval_width, oval_height, current->fore_color_);
}

void frame_round_rect(const pixel_rect& r, int oval_width, int oval_height) {
    if (current && current->buffer())
        frame_round_rect(*current->buffer(), r, oval_width, oval_height, current->pen_width_,
                         current->pen_height_, current->fore_color_);
}

namespace {

// Every 16-bit pixel as the 32-bit word it becomes: the same conversion as reading and writing one pixel, at
// the cost of one look-up. The composed 16-bit frame reaches the window's 32-bit frame this way.
const std::uint32_t* words_of_555() {
    // Built once, on first use, for all 65536 words. Each channel keeps the top 8 bits of the
    // 16-bit colour.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(65536);
        for (unsigned w = 0; w < t.size(); ++w) {
            const rgb_color c = color_from_555(static_cast<std::uint16_t>(w));
            t[w] = pack_argb(255, c.red >> 8, c.green >> 8, c.blue >> 8);
        }
        return t;
    }();
    return table.data();
}

}  // namespace

void copy_pixels(const pixel_buffer& src, pixel_buffer& dst, const pixel_rect& src_rect,
                 const pixel_rect& dst_rect) {
    if (src.empty() || dst.empty() || src_rect.empty() || dst_rect.empty()) return;
    const pixel_rect visible = dst_rect.intersect(dst.bounds());
    if (visible.empty()) return;
    const bool same_size = src_rect.width() == dst_rect.width() && src_rect.height() == dst_rect.height();
    const int bpp = dst.depth() / 8;
    for (int y = visible.top; y < visible.bottom; ++y) {
        // Nearest source row by integer division. With a source 10 rows high and a destination 20
        // high, destination rows 0 and 1 both read source row 0. Only the destination is clipped
        // up front; source rows and columns are checked here.
        const long long sy =
            src_rect.top + static_cast<long long>(y - dst_rect.top) * src_rect.height() / dst_rect.height();
        if (sy < 0 || sy >= src.height()) continue;
        if (same_size && src.depth() == dst.depth()) {
            // Unscaled copies of one depth move whole runs of bytes.
            int x0 = visible.left, x1 = visible.right;
            const int shift = src_rect.left - dst_rect.left;
            // Limits x so that the source column x+shift stays within 0 and the source width.
            x0 = std::max(x0, -shift);
            x1 = std::min(x1, src.width() - shift);
            if (x1 > x0)
                std::memmove(dst.row(y) + x0 * bpp, src.row(static_cast<int>(sy)) + (x0 + shift) * bpp,
                             static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(bpp));
            continue;
        }
        if (same_size && src.depth() == 16 && dst.depth() == 32) {
            const std::uint32_t* words = words_of_555();
            const int shift = src_rect.left - dst_rect.left;
            const int x0 = std::max(visible.left, -shift), x1 = std::min(visible.right, src.width() - shift);
            const std::uint8_t* in = src.row(static_cast<int>(sy));
            std::uint8_t* out = dst.row(y);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t v = words[load_be16(in + 2 * (x + shift))];
                std::memcpy(out + 4 * x, &v, 4);
            }
            continue;
        }
        for (int x = visible.left; x < visible.right; ++x) {
            const long long sx = src_rect.left + static_cast<long long>(x - dst_rect.left) *
                                                     src_rect.width() / dst_rect.width();
            if (sx < 0 || sx >= src.width()) continue;
            // Equal depths copy raw pixel bytes; other depths convert through get_pixel and
            // set_pixel.
            if (src.depth() == dst.depth()) {
                std::memcpy(dst.row(y) + x * bpp, src.row(static_cast<int>(sy)) + sx * bpp,
                            static_cast<std::size_t>(bpp));
            } else {
                dst.set_pixel(x, y, src.get_pixel(static_cast<int>(sx), static_cast<int>(sy)));
            }
        }
    }
}

}  // namespace media
