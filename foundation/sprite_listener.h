// The receiver through which a sprite reports hover, clicks, drags, image changes and view resizes; buttons,
// toggles, controllers and layers derive from it and override what they need.
#pragma once

#include <string>

#include "foundation/geometry.h"

class sprite;

class sprite_listener {
  public:
    virtual ~sprite_listener() = default;
    virtual void on_hover(bool /*entered*/) {}
    virtual void on_mouse_down(point /*where*/) {}
    virtual void on_mouse_drag(point /*where*/) {}
    virtual void on_mouse_up(point /*where*/) {}
    virtual void on_image_changed() {}
    virtual void on_view_resized(point /*new_size*/, point /*size_change*/) {}
    virtual std::string tooltip() { return {}; }

    // The sprite this listener serves; set by the sprite that takes it.
    sprite* target() const { return target_; }
    void set_target(sprite* target) { target_ = target; }

  private:
    sprite* target_ = nullptr;
};
