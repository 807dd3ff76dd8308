// PNG decoding through libpng's simplified reader, which catches the library's own errors and reports them
// as a failed call.
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/media/codec_rows.h"

namespace media::detail {

namespace {

// Owns the png_image, so that png_image_free runs on every return, early failures included. The
// memset clears every field before the version is set.
struct png_reader {
    png_image image;
    png_reader() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~png_reader() { png_image_free(&image); }
};

}  // namespace

bool decode_png(const std::uint8_t* data, std::size_t size, const decode_options& options,
                const target_provider& provider, image_info* describe_only) {
    png_reader reader;
    png_image& image = reader.image;
    // Only the header is read here; a false return covers any error libpng reports.
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool mapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    // Pictures with alpha are declared at 32 bits, palette or grey pictures at 8, and all others
    // at 24.
    image_info declared{static_cast<int>(image.width), static_cast<int>(image.height),
                        alpha                 ? 32
                        : (mapped || !colour) ? 8
                                              : 24};
    if (describe_only) {
        *describe_only = declared;
        return true;
    }
    // The declared size is checked before anything the size of the picture is allocated.
    pixel_buffer* target = obtain_target(declared, options, provider);
    if (!target) return false;

    // The output format follows both the picture and the depth the target really has. Palette
    // indices are kept only for an 8-bit target; otherwise a palette picture is expanded to RGB.
    // Grey stays one byte per pixel.
    row_kind kind;
    int components;
    if (alpha) {
        image.format = PNG_FORMAT_RGBA, kind = row_kind::rgba, components = 4;
    } else if (mapped && target->depth() == 8) {
        image.format = PNG_FORMAT_RGB_COLORMAP, kind = row_kind::indexed, components = 1;
    } else if (!colour && !mapped) {
        image.format = PNG_FORMAT_GRAY, kind = row_kind::grey, components = 1;
    } else {
        image.format = PNG_FORMAT_RGB, kind = row_kind::rgb, components = 3;
    }
    // Rows are tightly packed in size_t arithmetic, for example width 1000 in RGB gives 3000
    // bytes.
    const std::size_t stride = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(components);
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> colormap;
    // Both resizes may throw bad_alloc; it is caught so that a lack of memory fails the call like
    // any decoding error.
    try {
        pixels.resize(stride * image.height);
        if (kind == row_kind::indexed) colormap.resize(3 * 256);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The null background argument and the positive stride write the rows top-down into pixels;
    // the colormap is passed only for indexed output.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(stride),
                               colormap.empty() ? nullptr : colormap.data()))
        return false;
    palette_entry palette[256];
    int palette_size = 0;
    // The colormap is laid out as three bytes per entry; at most 256 entries are copied.
    if (kind == row_kind::indexed) {
        palette_size = static_cast<int>(image.colormap_entries);
        for (int i = 0; i < palette_size && i < 256; ++i)
            palette[i] = {colormap[static_cast<std::size_t>(3 * i)],
                          colormap[static_cast<std::size_t>(3 * i + 1)],
                          colormap[static_cast<std::size_t>(3 * i + 2)]};
    }
    // The table is prepared before any row is converted; each decoded row y then goes into target
    // row y.
    prepare_table(kind, palette, palette_size, *target);
    for (int y = 0; y < static_cast<int>(image.height); ++y)
        convert_row(kind, pixels.data() + stride * static_cast<std::size_t>(y), static_cast<int>(image.width),
                    palette, palette_size, *target, y);
    return true;
}

}  // namespace media::detail
