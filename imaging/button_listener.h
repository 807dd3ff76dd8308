// Push buttons over the globe: a sprite whose frame strip holds the normal and the hovered picture, with a
// tooltip from the UI texts; subclasses act on the press.
#pragma once

#include <string>

#include "foundation/sprite_listener.h"

class sprite;

class button_listener : public sprite_listener {
  public:
    explicit button_listener(sprite* controlled) : sprite_(controlled) {}
    void set_text_key(std::string key) { text_key_ = std::move(key); }

    // Frame 1 while the pointer is over the button, frame 0 otherwise.
    void on_hover(bool entered) override;
    // The frames are states, never an animation.
    void on_image_changed() override;
    // The UI text of the key; empty for an empty key.
    std::string tooltip() override;

  protected:
    sprite* sprite_;
    std::string text_key_;
};
