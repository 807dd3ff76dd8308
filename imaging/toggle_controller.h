// Two-state toggles over the globe: a four-frame strip (off, off hovered, on, on hovered) chosen from the
// state and the hover, with a tooltip per state. Toggles that mirror a setting take their state from it.
#pragma once

#include <string>

#include "foundation/sprite_listener.h"
#include "imaging/offscreen_image.h"

class sprite;

class toggle_controller : public sprite_listener {
  public:
    // The key colour is green for pictures drawn over the globe, white for those on white panels.
    explicit toggle_controller(sprite* controlled);
    toggle_controller(sprite* controlled, const rgb_color& key);

    void set_keys(std::string on_key, std::string off_key);
    virtual bool state() const { return state_; }
    // Stores the state and shows its frame; for a toggle that keeps its own state (one that mirrors a setting
    // has the setting as its state).
    void set_state(bool on);
    void toggle() { set_state(!state()); }
    // (state ? 2 : 0) + (hovered ? 1 : 0).
    int frame_index() const;

    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    void on_image_changed() override;
    std::string tooltip() override;

  protected:
    void show_frame();

    sprite* sprite_;
    rgb_color key_;
    bool state_ = false;
    std::string on_key_;
    std::string off_key_;
};
