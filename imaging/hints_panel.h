// The hints panel: a hint of the day on a pale yellow card with a vertical title bar and a check box that
// switches hints off; it closes itself after a number of seconds.
#pragma once

#include <string>

#include "foundation/timer.h"
#include "imaging/panel.h"

class hints_panel : public panel {
  public:
    // Placed in the view by the anchor flags (1 and 2 centre horizontally, 2 alone right; 16 and 32 centre
    // vertically, 32 alone bottom) and moved by the offset; seconds 0 keeps it open.
    hints_panel(const std::string& text, double seconds, int flags, point offset);
    ~hints_panel() override;

    point position() const { return position_; }
    bool timer_armed() const { return timer_.armed(); }

  private:
    void on_timer();

    point position_;
    timer timer_;
};

// Where a box of the size goes in a view by anchor flags, moved by the offset.
point place_by_anchor(point view, point box, int flags, point offset);
