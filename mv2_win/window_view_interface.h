// The engine's view controller bound to the globe view window: it answers the engine's questions about the
// window (its drawing port, the cursor, whether it is in front) from the window.
#pragma once

#include <memory>

#include "engine/view_interface.h"

class CEarthView;

class window_view_interface : public view_interface {
  public:
    explicit window_view_interface(CEarthView& window);

    // The window's port gets a frame of the new size first, so no render meets a port of the old size.
    void set_view_size(point size) override;
    media::graphics_port* port() override;
    media::graphics_port* prepare_port() override;
    point cursor_position() override;
    bool is_foreground() override;

  private:
    CEarthView& window_;
};

// The view controller for the globe window; the engine core made with it owns it.
std::unique_ptr<view_interface> create_view_interface(CEarthView& window);
