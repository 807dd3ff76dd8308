#include "imaging/icon_sprite.h"

void icon_sprite::set_scale(float scale) {
    switch (kind_) {
        case 0:
        case 2:
        case 3:
        case 4:
        case 5:
            sprite::set_scale(scale);
            break;
        default:
            break;
    }
}
