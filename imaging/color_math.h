// Arithmetic on four-float colours and their conversion to and from the 16-bit 1-5-5-5 word.
#pragma once

#include <cstdint>

#include "store/color4f.h"

inline color4f scaled(const color4f& c, float f) {
    return {c.red * f, c.green * f, c.blue * f, c.alpha * f};
}
inline color4f operator+(const color4f& a, const color4f& b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
}
// Each 5-bit channel / 31; alpha is bit 15.
inline color4f color4f_from_word(std::uint16_t w) {
    return {((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, (w >> 15) ? 1.0f : 0.0f};
}
// Each channel × 31 truncated to 5 bits; bit 15 = (int)alpha.
inline std::uint16_t color4f_to_word(const color4f& c) {
    return static_cast<std::uint16_t>(
        (static_cast<int>(c.alpha) & 1) << 15 | (static_cast<int>(c.red * 31) & 31) << 10 |
        (static_cast<int>(c.green * 31) & 31) << 5 | (static_cast<int>(c.blue * 31) & 31));
}

inline constexpr color4f color4f_white{1, 1, 1, 1};
inline constexpr color4f color4f_black{0, 0, 0, 1};
