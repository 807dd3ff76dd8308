/*
 * Turns names into image formats and sends in-memory picture bytes to the decoder for their
 * format. describe_image and decode_image both go through run, which rejects null or empty data
 * and then dispatches on the format. describe_image passes an image_info to fill and no target,
 * and decode_image passes a target provider and no image_info.
 */
#include "platform/media/image_codec.h"

#include <cctype>
#include <string>

#include "platform/media/codec_rows.h"

namespace media {

image_format format_for_name(std::string_view name) {
    std::string lower(name);
    // Each char is passed to tolower as an unsigned char, because a negative char value would be
    // undefined there.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "gif") return image_format::gif;
    if (lower == "png") return image_format::png;
    if (lower == "tif" || lower == "tiff") return image_format::tiff;
    return image_format::jpeg;
}

std::string extension_of(std::string_view name) {
    const auto bz2 = name.rfind(".bz2");
    if (bz2 != std::string_view::npos) {
        // A name that starts with ".bz2" has nothing before it, and bz2 - 1 would wrap around to
        // the largest size_t.
        if (bz2 == 0) return {};
        // Example: for tile.jpg.bz2, bz2 is 8 and the dot before it is at 4, so the 3 characters
        // from 5 give jpg.
        const auto dot = name.rfind('.', bz2 - 1);
        return dot == std::string_view::npos ? std::string()
                                             : std::string(name.substr(dot + 1, bz2 - dot - 1));
    }
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

namespace {

bool run(image_format format, const std::uint8_t* data, std::size_t size, const decode_options& options,
         const target_provider& target, image_info* describe_only) {
    if (!data || size == 0) return false;
    switch (format) {
        case image_format::jpeg:
            return detail::decode_jpeg(data, size, options, target, describe_only);
        case image_format::png:
            return detail::decode_png(data, size, options, target, describe_only);
        case image_format::gif:
            return detail::decode_gif(data, size, options, target, describe_only);
        case image_format::tiff:
            return detail::decode_tiff(data, size, options, target, describe_only);
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

}  // namespace

bool describe_image(image_format format, const std::uint8_t* data, std::size_t size, image_info& info,
                    long long max_pixels) {
    decode_options options;
    options.max_pixels = max_pixels;
    image_info found;
    if (!run(format, data, size, options, nullptr, &found)) return false;
    // The declared size is also checked against max_pixels here, and info is written only after
    // both steps pass, so on failure the caller's info is left as it was.
    if (!detail::size_allowed(found.width, found.height, max_pixels)) return false;
    info = found;
    return true;
}

bool decode_image(image_format format, const std::uint8_t* data, std::size_t size,
                  const decode_options& options, const target_provider& target) {
    return run(format, data, size, options, target, nullptr);
}

}  // namespace media
