// An RGBA colour of four floats 0..1, and its packed 0xRRGGBBAA form.
#pragma once

#include <cstdint>

struct color4f {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static color4f from_packed(std::uint32_t rgba) {
        return color4f{static_cast<float>((rgba >> 24) & 0xFF) / 255.0f,
                       static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(rgba & 0xFF) / 255.0f};
    }
};
