// An RGBA colour of four floats 0..1, with its packed 0xRRGGBBAA form and the 16-bit 1-5-5-5 pixel word
// (bit 15 the flag or alpha, then 5 bits each of red, green, blue) that the drawing code blends in.
#pragma once

#include <cstdint>

struct color4f {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static color4f from_packed(std::uint32_t rgba) {
        return color4f{((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                       ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f};
    }

    // Each 5-bit channel / 31; alpha is bit 15 (0 or 1).
    static color4f from_word16(std::uint16_t word) {
        return color4f{((word >> 10) & 0x1F) / 31.0f, ((word >> 5) & 0x1F) / 31.0f, (word & 0x1F) / 31.0f,
                       (word & 0x8000) ? 1.0f : 0.0f};
    }

    // Each channel x 31 truncated to 5 bits; bit 15 is the alpha truncated to an integer.
    std::uint16_t to_word16() const {
        auto five = [](float v) { return static_cast<unsigned>(static_cast<int>(v * 31.0f)) & 0x1F; };
        const unsigned flag = static_cast<int>(alpha) != 0 ? 0x8000u : 0u;
        return static_cast<std::uint16_t>(flag | five(red) << 10 | five(green) << 5 | five(blue));
    }

    color4f scaled(float f) const { return color4f{red * f, green * f, blue * f, alpha * f}; }

    color4f operator+(const color4f& o) const {
        return color4f{red + o.red, green + o.green, blue + o.blue, alpha + o.alpha};
    }
};

inline constexpr color4f color4f_white{1, 1, 1, 1};
inline constexpr color4f color4f_black{0, 0, 0, 1};
