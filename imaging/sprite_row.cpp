/*
 * Moves a row's sprites together by shifting each one by the same offset.
 */
#include "imaging/sprite_row.h"

#include "imaging/sprite.h"

void sprite_row::move_by(point by) {
    for (sprite* s : sprites)
        s->set_position(s->position() + by);
}
