// The colours the in-view controls share: the green and white keys that make their pictures' backgrounds
// transparent, and the text colours.
#pragma once

#include "imaging/offscreen_image.h"

inline const rgb_color key_green{0x0000, 0xFFFF, 0x0000};
inline const rgb_color key_white{0xFFFF, 0xFFFF, 0xFFFF};
inline const rgb_color text_black{0, 0, 0};
inline const rgb_color text_yellow{0xFFFF, 0xFFFF, 0x0000};
