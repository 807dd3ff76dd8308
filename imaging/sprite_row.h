// A row of controls that a panel lays out as one unit: its size and the sprites in it, which it does not own.
#pragma once

#include <vector>

#include "foundation/geometry.h"

class sprite;

struct sprite_row {
    point size;
    std::vector<sprite*> sprites;

    void add(sprite* s) { sprites.push_back(s); }
    // Adds the point to the position of each of its sprites.
    void move_by(point by);
};
