/*
 * Passes a scale on only for the ground-place kinds and the kind no layer makes; every other kind
 * ignores it.
 */
#include "imaging/icon_sprite.h"

void icon_sprite::set_scale(float scale) {
    switch (kind_) {
        case icon_kind::weather_city:
        case icon_kind::volcano:
        case icon_kind::iceberg:
        case icon_kind::reserved:
        case icon_kind::buoy:
            sprite::set_scale(scale);
            break;
        default:
            break;
    }
}
