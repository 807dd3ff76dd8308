// Image descriptions (codec, width, height, depth) kept in memory handles beside the bytes they describe,
// and the mapping from file-type names and codecs to the decoder used.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "platform/media/media_handle.h"

constexpr std::uint32_t four_cc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// The codec 'raw ' describes frames whose bytes are already pixels: rows of width × depth / 8 bytes.
struct image_description {
    std::uint32_t codec = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
};

// False when the handle holds no description.
bool read_description(const media_handle& handle, image_description& out);
void write_description(media_handle& handle, const image_description& description);

// Case-insensitive: "jpg"/"jpeg" 'JPEG', "gif" 'GIFf', "tif"/"tiff" 'TIFF', "png" 'PNGf', others 'JPEG'.
std::uint32_t image_type_for_file(const std::string& format);
// 'gif ' 'GIFf', 'jpeg' 'JPEG', 'png ' 'PNGf', 'tiff' 'TIFF', anything else 'raw '.
std::uint32_t importer_type_for_codec(std::uint32_t codec);
// The format name a decoder understands for an importer type ("jpg", "gif", "tif", "png"; empty for raw).
std::string format_for_importer(std::uint32_t importer_type);

// Reads a picture's description without decoding its pixels; false when the bytes are not a picture of
// that format.
bool read_image_description(const media_handle& handle, const std::string& format, media_handle& out);
bool read_image_description_from_stream(std::istream& in, const std::string& format, media_handle& out);
