#include "engine/headless_view.h"

headless_view::headless_view() {
    port_.on_changed_ = [this](const media::pixel_rect& area) { presented_.push_back(area); };
}

// The base stops the timers first thing, so nothing presents into the buffer after it is gone.
headless_view::~headless_view() = default;

void headless_view::set_view_size(point size) {
    if (!(size == view_size())) {
        media::pixel_buffer window;
        if (size.x > 0 && size.y > 0 && !window.create(size.x, size.y, 16)) window.release();
        window_.swap(window);
        port_.set_buffer(window_.empty() ? nullptr : &window_);
    }
    view_interface::set_view_size(size);
}

media::graphics_port* headless_view::prepare_port() {
    media::set_current_port(&port_);
    return &port_;
}
