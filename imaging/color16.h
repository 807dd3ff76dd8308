// The 16-bit 1-5-5-5 colour word of tiles and 16-bit images: bit 15 a flag (alpha or a burnt-in mark),
// then 5 bits each of red, green and blue.
#pragma once

#include <cstdint>

struct color16 {
    std::uint16_t value = 0;

    constexpr color16() = default;
    // 8-bit channels, each reduced to its top 5 bits.
    constexpr color16(unsigned red, unsigned green, unsigned blue, bool flag)
        : value(static_cast<std::uint16_t>((flag ? 0x8000u : 0u) | ((red >> 3) & 31) << 10 |
                                           ((green >> 3) & 31) << 5 | ((blue >> 3) & 31))) {}
    constexpr bool operator==(const color16&) const = default;
};

inline constexpr color16 color16_white{255, 255, 255, true};
