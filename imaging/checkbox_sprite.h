// The label of a check box: a text sprite beside the box's icon that underlines itself in blue while hovered
// and passes hover and clicks on to the icon, so the label acts like the box.
#pragma once

#include <string>

#include "imaging/sprite.h"

class checkbox_sprite : public sprite {
  public:
    // Made in the icon's world; draws the label in black.
    checkbox_sprite(std::string label, sprite* icon, int font_size);

    // Black normally, blue and underlined while hovered.
    void draw_label(bool hovered);
    sprite* icon() const { return icon_; }
    const std::string& label() const { return label_; }

  private:
    sprite* icon_;
    std::string label_;
    int font_size_;
};

class checkbox_label_listener : public sprite_listener {
  public:
    checkbox_label_listener(checkbox_sprite* label, sprite* icon) : label_(label), icon_(icon) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;

  private:
    checkbox_sprite* label_;
    sprite* icon_;
};
