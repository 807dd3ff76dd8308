/*
 * Converts colour texts to color4f and color4f to the packed 0xRRGGBBAA word. Every character of
 * the text is checked before any hex pair is read.
 */
#include "store/color_text.h"

#include <cmath>

namespace {

bool allowed(char c, std::size_t pos) {
    return (c == '#' && pos == 0) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int digit(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

std::uint32_t channel(float v) {
    float scaled = v * 255.0f;
    // A scaled value that cannot fit an int32 packs as 0. Any other value is truncated and keeps
    // its low byte, so 1.0 gives 255 and 1.5 gives 382 & 0xFF = 126.
    if (!std::isfinite(scaled) || scaled <= -2147483648.0f || scaled >= 2147483648.0f) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFF;
}

}  // namespace

color4f parse_color(const std::string& text) {
    const color4f black{0, 0, 0, 1};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!allowed(text[i], i)) return black;
    }
    std::size_t pos = (!text.empty() && text[0] == '#') ? 1 : 0;
    // Eight or more characters read four pairs, so "#RRGGBBAA" carries alpha. "#FF8000" reads
    // three pairs, giving 255, 128, 0 with alpha left at 255.
    const int pairs = text.size() >= 8 ? 4 : 3;
    int bytes[4] = {0, 0, 0, 255};
    for (int p = 0; p < pairs; ++p) {
        // A short text gives 0 for the digits it lacks; nothing past its end is read.
        int hi = pos < text.size() ? digit(text[pos]) : 0;
        int lo = pos + 1 < text.size() ? digit(text[pos + 1]) : 0;
        bytes[p] = hi * 16 + lo;
        pos += 2;
    }
    return color4f{static_cast<float>(bytes[0]) / 255.0f, static_cast<float>(bytes[1]) / 255.0f,
                   static_cast<float>(bytes[2]) / 255.0f, static_cast<float>(bytes[3]) / 255.0f};
}

std::uint32_t pack_color(const color4f& c) {
    return channel(c.red) << 24 | channel(c.green) << 16 | channel(c.blue) << 8 | channel(c.alpha);
}
