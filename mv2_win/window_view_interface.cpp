#include "mv2_win/window_view_interface.h"

#include "mv2_win/earth_view.h"

window_view_interface::window_view_interface(CEarthView& window) : window_(window) {}

void window_view_interface::set_view_size(point size) {
    // The same size again keeps the frame: a fresh one would stay black until the next full render.
    if (!(size == view_size()) || !window_.port()) window_.reset_port(size.x, size.y);
    view_interface::set_view_size(size);
}

media::graphics_port* window_view_interface::port() {
    return window_.port();
}

media::graphics_port* window_view_interface::prepare_port() {
    return window_.prepare_port();
}

point window_view_interface::cursor_position() {
    return window_.cursor_position();
}

bool window_view_interface::is_foreground() {
    return window_.is_foreground();
}

std::unique_ptr<view_interface> create_view_interface(CEarthView& window) {
    return std::make_unique<window_view_interface>(window);
}
