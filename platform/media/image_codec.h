// Decoding of JPEG, PNG, GIF and TIFF pictures held in memory into pixel buffers, and the describe-only
// call that reads a picture's size and depth without decoding its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/pixel_buffer.h"

namespace media {

enum class image_format { jpeg, png, gif, tiff };

// Case-insensitive: "jpg"/"jpeg", "png", "gif", "tif"/"tiff"; any other name, the empty one included, is
// JPEG.
image_format format_for_name(std::string_view name);

// The format name a file or resource name carries: the text after the last "." (a.b.png gives png); for a
// name holding ".bz2", the text before its last ".bz2" (tile.jpg.bz2 gives jpg); empty when there is none.
std::string extension_of(std::string_view name);

// What a picture declares: its size and its own depth (8 for greyscale and indexed pictures, 24 for colour,
// 32 for colour with alpha).
struct image_info {
    int width = 0;
    int height = 0;
    int depth = 0;
};

// Pictures declaring more pixels than this are refused before anything is allocated, unless the caller
// gives its own cap.
constexpr long long default_max_pixels = 64LL * 1024 * 1024;

struct decode_options {
    int depth = 0;  // 0: the picture's own depth
    long long max_pixels = default_max_pixels;
};

// Told the declared size (with the depth already replaced by the asked one when that is not 0); answers the
// buffer to decode into, of exactly that width and height, or null to stop. The buffer's own depth decides
// the pixel layout written.
using target_provider = std::function<pixel_buffer*(const image_info&)>;

bool describe_image(image_format format, const std::uint8_t* data, std::size_t size, image_info& info,
                    long long max_pixels = default_max_pixels);

// False for damaged, truncated or oversized pictures; the target may then hold a partial picture, but a
// target is only asked for once the header has been read and checked.
bool decode_image(image_format format, const std::uint8_t* data, std::size_t size,
                  const decode_options& options, const target_provider& target);

// One decoded frame of an animated GIF: the whole canvas after this frame was drawn, at depth 32, with
// alpha 0 where no frame has drawn anything yet.
struct gif_frame {
    std::shared_ptr<pixel_buffer> pixels;
    int delay_centiseconds = 0;
};

// Every frame of a GIF, in order. False when a frame is damaged; the frames before it are kept in out.
bool decode_gif_frames(const std::uint8_t* data, std::size_t size, long long max_pixels,
                       std::vector<gif_frame>& out);

}  // namespace media
