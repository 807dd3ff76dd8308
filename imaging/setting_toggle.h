// Toggles that mirror a boolean setting: a press flips the picture, then the setting, then runs the option's
// action with the new value. Check boxes on white panels use the white key, tool bar buttons the green one.
#pragma once

#include <functional>

#include "imaging/toggle_controller.h"

class setting_toggle : public toggle_controller {
  public:
    using action = std::function<void(bool now_on)>;
    // The state starts from the setting.
    setting_toggle(sprite* box, bool& setting, const rgb_color& key, action on_change = {});
    void on_mouse_down(point where) override;
    // Only the picture follows the setting; nothing is loaded.
    void sync() { set_state(setting_); }

  private:
    bool& setting_;
    action on_change_;
};

// Shows the wait cursor while the work runs, then the arrow.
void with_busy_cursor(const std::function<void()>& work);
