// Showing the composed frame in a window: a cairo image surface over the frame's own 32-bit pixels, painted
// with the paint handler's cairo context, only where the window needs it.
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/media/pixel_buffer.h"

class frame_presenter {
  public:
    frame_presenter() = default;
    ~frame_presenter();
    frame_presenter(const frame_presenter&) = delete;
    frame_presenter& operator=(const frame_presenter&) = delete;

    // The buffer must be 32 bits deep (0xAARRGGBB words, which cairo reads as RGB24); the presenter keeps
    // pointing at it until forget or another attach.
    bool attach(media::pixel_buffer& frame);
    void forget();

    // Copies the areas of the frame that lie in the rectangles onto the context; the rest of each rectangle
    // (beyond the frame) is painted black.
    void present(cairo_t* cr, const std::vector<media::pixel_rect>& areas);

  private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
