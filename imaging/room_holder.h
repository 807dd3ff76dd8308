// The boxes the program shows over the globe by itself (the legends and the weather and buoy pop-ups) give
// way to one another: a box shown later goes beside the ones shown before it when it would cover them, so
// that two never lie piled, whether they were opened so or a smaller view pulled them together.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"

class room_holder {
  public:
    room_holder();
    virtual ~room_holder();
    room_holder(const room_holder&) = delete;
    room_holder& operator=(const room_holder&) = delete;

    // The rectangle the box covers in the view while it is shown; an empty one while it is hidden.
    virtual rect room() const = 0;
    // Moves the box, and the place it keeps of itself, by the offset.
    virtual void move_room_by(point by) = 0;

  protected:
    // The box has just been shown: it becomes the newest, and goes beside the older ones it covers.
    void room_shown();

  private:
    friend void settle_rooms(point view);
    friend void give_way(room_holder& holder, point view);
    std::uint64_t shown_order_ = 0;
};

// After the view changed size, and every box followed its corner: each shown box, oldest first, goes beside
// the older ones it covers.
void settle_rooms(point view);

// The shortest move that takes the box off every taken rectangle and keeps it wholly inside the view; no
// move when the box meets none, or when no move of a few steps frees it.
point move_clear_of(const rect& box, const std::vector<rect>& taken, point view);
