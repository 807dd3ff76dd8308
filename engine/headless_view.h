// A view without a window: its "window" is a pixel buffer the sprite world presents into, the cursor and
// the foreground state are set by the owner, and every presented rectangle is recorded. Tests and
// benchmarks drive the engine through it.
#pragma once

#include <vector>

#include "engine/view_interface.h"
#include "platform/media/graphics_port.h"
#include "platform/media/pixel_buffer.h"

class headless_view : public view_interface {
  public:
    headless_view();
    ~headless_view() override;

    // Makes a window buffer of the size (16 bits, as the sprite world composes), then sizes the view.
    void set_view_size(point size) override;
    media::graphics_port* port() override { return &port_; }
    media::graphics_port* prepare_port() override;
    point cursor_position() override { return cursor_; }
    bool is_foreground() override { return foreground_; }

    void set_cursor(point p) { cursor_ = p; }
    void set_foreground(bool foreground) { foreground_ = foreground; }

    // What the window shows and the rectangles handed to it, oldest first.
    const media::pixel_buffer& window() const { return window_; }
    const std::vector<media::pixel_rect>& presented() const { return presented_; }
    void clear_presented() { presented_.clear(); }

  private:
    media::pixel_buffer window_;
    media::graphics_port port_;
    std::vector<media::pixel_rect> presented_;
    point cursor_{-1, -1};
    bool foreground_ = true;
};
