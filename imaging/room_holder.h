// The boxes shown over the globe (the legends, the weather and buoy pop-ups and the settings panel) give way
// to one another, so that two do not lie piled, whether they were opened so or a smaller view pulled them
// together: a legend gives way to the boxes the user opened to read or use, and a box shown later to the
// ones of its kind shown before it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"

// The boxes the user opened (pop-ups, the settings panel) keep their places before legends do.
enum class room_rank { popup, legend };

class room_holder {
  public:
    explicit room_holder(room_rank rank);
    virtual ~room_holder();
    room_holder(const room_holder&) = delete;
    room_holder& operator=(const room_holder&) = delete;

    // The rectangle the box covers in the view while it is shown; an empty one while it is hidden.
    virtual rect room() const = 0;
    // Moves the box, and the place it keeps of itself, by the offset.
    virtual void move_room_by(point by) = 0;

  protected:
    // The box has just been shown: it becomes the newest of its kind, and the boxes are settled again.
    void room_shown();

  private:
    friend void settle_rooms(point view);
    room_rank rank_;
    std::uint64_t shown_order_ = 0;
};

// After the view changed size, and every box followed its corner, or after a box was shown: each shown box,
// pop-ups first and each kind oldest first, goes beside those before it that it covers. Where one finds no
// free place, an older box of its kind moves to the nearest place free of all of them, when there is one.
void settle_rooms(point view);

// The shortest move that takes the box off every taken rectangle and keeps it wholly inside the view. When no
// place is free, the move to where it covers least of them (when that is less than now); none when it meets
// none of them.
point move_clear_of(const rect& box, const std::vector<rect>& taken, point view);
