/*
 * Wraps the frame's own pixels in a cairo RGB24 image surface, without copying them, and paints
 * the window's requested areas from that surface. attach has to succeed before present shows any
 * pixels. Until then, or after forget, the recorded size is zero, so present paints every
 * requested area black.
 */
#include "mv2_win/frame_presenter.h"

#include <algorithm>

frame_presenter::~frame_presenter() {
    forget();
}

bool frame_presenter::attach(media::pixel_buffer& frame) {
    forget();
    if (frame.empty() || frame.depth() != 32) return false;
    // cairo reads rows at its own stride for the width, so a buffer whose rows are laid out
    // differently is refused.
    if (frame.row_bytes() != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, frame.width())) return false;
    surface_ = cairo_image_surface_create_for_data(frame.pixels(), CAIRO_FORMAT_RGB24, frame.width(),
                                                   frame.height(), frame.row_bytes());
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // forget releases whatever surface cairo returned and leaves the size at zero.
        forget();
        return false;
    }
    width_ = frame.width();
    height_ = frame.height();
    return true;
}

void frame_presenter::forget() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = height_ = 0;
}

void frame_presenter::present(cairo_t* cr, const std::vector<media::pixel_rect>& areas) {
    if (!cr) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Beyond the frame (a window larger than the size the engine renders at) the window shows black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    bool any_black = false;
    for (const auto& r : areas) {
        // With an 800×600 frame, the area (700,500)-(1000,700) gives right = (800,500)-(1000,700)
        // and below = (700,600)-(800,700). The two strips do not overlap, and neither covers frame
        // pixels.
        const media::pixel_rect right{std::max(r.left, width_), r.top, r.right, r.bottom};
        const media::pixel_rect below{r.left, std::max(r.top, height_), std::min(r.right, width_), r.bottom};
        for (const auto& strip : {right, below}) {
            if (strip.empty()) continue;
            cairo_rectangle(cr, strip.left, strip.top, strip.width(), strip.height());
            any_black = true;
        }
    }
    if (any_black) cairo_fill(cr);
    if (surface_) {
        // The engine writes into the pixels outside cairo, so cairo is told they changed before it
        // reads them.
        cairo_surface_mark_dirty(surface_);
        cairo_set_source_surface(cr, surface_, 0, 0);
        const media::pixel_rect frame{0, 0, width_, height_};
        for (const auto& r : areas) {
            const auto inside = r.intersect(frame);
            if (inside.empty()) continue;
            cairo_rectangle(cr, inside.left, inside.top, inside.width(), inside.height());
        }
        cairo_fill(cr);
    }
    cairo_restore(cr);
}
