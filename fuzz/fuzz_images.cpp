// Decodes arbitrary bytes as each picture format through the media layer, at the picture's own depth and at
// 16 and 32 bits, and as animated GIF frames.
#include "platform/media/image_codec.h"
#include "platform/media/pixel_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Small enough that a hostile size header is refused quickly, large enough for every real tile and icon.
constexpr long long max_pixels = 4LL * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto format = static_cast<media::image_format>(data[0] % 4);
    const int depths[] = {0, 16, 32};
    const int depth = depths[(data[0] / 4) % 3];
    data += 1;
    size -= 1;

    media::image_info info;
    const bool described = media::describe_image(format, data, size, info, max_pixels);
    media::pixel_buffer target;
    media::decode_options options;
    options.depth = depth;
    options.max_pixels = max_pixels;
    const bool decoded = media::decode_image(format, data, size, options, [&](const media::image_info& i) {
        if (i.width <= 0 || i.height <= 0 || static_cast<long long>(i.width) * i.height > max_pixels)
            __builtin_trap();  // the header must be checked before a buffer is asked for
        return target.create(i.width, i.height, i.depth) ? &target : nullptr;
    });
    if (decoded && !described) __builtin_trap();
    if (format == media::image_format::gif) {
        std::vector<media::gif_frame> frames;
        media::decode_gif_frames(data, size, max_pixels, frames);
    }
    return 0;
}
