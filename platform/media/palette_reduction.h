// Reducing a 24-bit picture to a palette of at most 256 colours, for a format that holds no more: median cut
// over the picture's own colours, each box split where its colours spread most, and every pixel given the
// nearest colour of the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

struct palette_picture {
    std::vector<std::array<std::uint8_t, 3>> palette;  // at most the colours asked for
    std::vector<std::uint8_t> indices;                 // one per pixel, into palette
};

// `rgb` holds `count` pixels of three bytes, red first. A picture of no more colours than asked for (at
// 5 bits a channel) keeps each of them.
palette_picture reduce_to_palette(const std::uint8_t* rgb, std::size_t count, int max_colours = 256);

}  // namespace media
