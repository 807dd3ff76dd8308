// Conversion of decoded rows (grey, RGB, RGBA or indexed) into a pixel buffer's own layout; shared by the
// decoders.
#pragma once

#include <cstdint>

#include "platform/media/image_codec.h"
#include "platform/media/pixel_buffer.h"

namespace media::detail {

// rgbx: four bytes a pixel, the fourth unused.
enum class row_kind { grey, rgb, rgba, rgbx, indexed };

struct palette_entry {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Writes one source row of `width` pixels into row y of the buffer.
void convert_row(row_kind kind, const std::uint8_t* src, int width, const palette_entry* palette,
                 int palette_size, pixel_buffer& target, int y);

// Fits the buffer's colour table to the source: the palette for indexed rows into an 8-bit buffer, the
// inverted grey table otherwise.
void prepare_table(row_kind kind, const palette_entry* palette, int palette_size, pixel_buffer& target);

// Checks the declared size against the caps and asks the provider for a matching target.
pixel_buffer* obtain_target(const image_info& declared, const decode_options& options,
                            const target_provider& provider);

bool size_allowed(long long width, long long height, long long max_pixels);

bool decode_jpeg(const std::uint8_t* data, std::size_t size, const decode_options& options,
                 const target_provider& target, image_info* describe_only);
bool decode_png(const std::uint8_t* data, std::size_t size, const decode_options& options,
                const target_provider& target, image_info* describe_only);
bool decode_gif(const std::uint8_t* data, std::size_t size, const decode_options& options,
                const target_provider& target, image_info* describe_only);
bool decode_tiff(const std::uint8_t* data, std::size_t size, const decode_options& options,
                 const target_provider& target, image_info* describe_only);

}  // namespace media::detail
