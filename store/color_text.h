// Colour texts (#RRGGBB, #RRGGBBAA) and the packed 0xRRGGBBAA word that styles and settings store.
#pragma once

#include <cstdint>
#include <string>

#include "store/color4f.h"

// Opaque black for any character other than a leading '#', 0-9 and A-F; missing digits read as 0.
color4f parse_color(const std::string& text);

// Red in the top byte, alpha in the low byte; each channel x 255 truncated.
std::uint32_t pack_color(const color4f& c);
