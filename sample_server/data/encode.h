// In-memory encoders for what the sample server hands out: JPEG and PNG pictures of pixel buffers and
// POSIX tar archives of named entries.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <memory>

#include "platform/media/pixel_buffer.h"

namespace sample {

// Pixel buffers can be neither copied nor moved, so pictures travel by owner.
using picture = std::unique_ptr<media::pixel_buffer>;

// A zeroed buffer, or null when the size or depth is refused.
inline picture new_picture(int width, int height, int depth) {
    auto p = std::make_unique<media::pixel_buffer>();
    if (!p->create(width, height, depth)) return nullptr;
    return p;
}

// Depth 24 encodes RGB; depth 8 encodes the bytes themselves as grey levels (0 black, 255 white).
// Empty on failure.
std::string encode_jpeg(const media::pixel_buffer& image, int quality = 85);
// Depth 24 RGB, depth 32 ARGB (alpha kept), depth 8 grey levels. Empty on failure.
std::string encode_png(const media::pixel_buffer& image);

struct tar_entry {
    std::string name;  // at most 99 bytes
    std::string data;
    std::time_t modified = 0;
    char type = '0';  // '0' a regular file, '5' a directory
};

// A ustar archive of the entries, ended by two zero blocks. Throws std::invalid_argument for a name
// that does not fit the header.
std::string write_tar(const std::vector<tar_entry>& entries);

}  // namespace sample
