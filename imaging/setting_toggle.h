// Toggles that mirror a boolean setting: the setting is their state, so they show it whoever changed it. A
// press flips the setting, then runs the option's action with the new value. Check boxes on white panels
// use the white key, tool bar buttons the green one.
#pragma once

#include <functional>

#include "imaging/toggle_controller.h"

class setting_toggle : public toggle_controller {
  public:
    using action = std::function<void(bool now_on)>;
    setting_toggle(sprite* box, bool& setting, const rgb_color& key, action on_change = {});
    ~setting_toggle() override;
    setting_toggle(const setting_toggle&) = delete;
    setting_toggle& operator=(const setting_toggle&) = delete;

    bool state() const override { return setting_; }
    void on_mouse_down(point where) override;
    // The picture of the setting as it is now; nothing is loaded.
    void sync();

  private:
    bool& setting_;
    action on_change_;
};

// Every setting toggle of the process shows its setting as it is now. A setting changed without a press of
// its toggle (a menu command, a database reset) reaches the pictures here; the view runs it on every tick of
// its animation.
void show_settings_on_toggles();

// Shows the wait cursor while the work runs, then the arrow.
void with_busy_cursor(const std::function<void()>& work);
