/*
 * Reads and writes fixed-size image descriptions as raw bytes in media handles, and maps
 * file-format names, importer types and codecs onto each other. read_image_description turns a
 * format name into an importer type, and that into the decoder's format name. It then stores the
 * codec matching the importer type together with the width, height and depth the decoder reports.
 * The stream form reads the whole stream into a handle before describing it.
 */
#include "imaging/image_description.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "imaging/offscreen_image.h"

bool read_description(const media_handle& handle, image_description& out) {
    // The struct's bytes are copied as they lie. A handle longer than the struct is accepted, and
    // only its first bytes are read.
    if (handle.size() < sizeof(image_description)) return false;
    std::memcpy(&out, handle.data(), sizeof out);
    return true;
}

void write_description(media_handle& handle, const image_description& description) {
    // Allocates only when the size differs, then overwrites every byte of the handle.
    if (handle.size() != sizeof description) handle.allocate(sizeof description);
    std::memcpy(handle.data(), &description, sizeof description);
}

std::uint32_t image_type_for_file(const std::string& format) {
    std::string lower = format;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "gif") return four_cc("GIFf");
    if (lower == "tif" || lower == "tiff") return four_cc("TIFF");
    if (lower == "png") return four_cc("PNGf");
    // Every other name, "jpg" and "jpeg" among them, falls through to JPEG.
    return four_cc("JPEG");
}

std::uint32_t importer_type_for_codec(std::uint32_t codec) {
    if (codec == four_cc("gif ")) return four_cc("GIFf");
    if (codec == four_cc("jpeg")) return four_cc("JPEG");
    if (codec == four_cc("png ")) return four_cc("PNGf");
    if (codec == four_cc("tiff")) return four_cc("TIFF");
    return four_cc("raw ");
}

std::string format_for_importer(std::uint32_t importer_type) {
    if (importer_type == four_cc("GIFf")) return "gif";
    if (importer_type == four_cc("PNGf")) return "png";
    if (importer_type == four_cc("TIFF")) return "tif";
    if (importer_type == four_cc("JPEG")) return "jpg";
    return {};
}

namespace {

std::uint32_t codec_for_importer(std::uint32_t importer_type) {
    if (importer_type == four_cc("GIFf")) return four_cc("gif ");
    if (importer_type == four_cc("PNGf")) return four_cc("png ");
    if (importer_type == four_cc("TIFF")) return four_cc("tiff");
    return four_cc("jpeg");
}

}  // namespace

bool read_image_description(const media_handle& handle, const std::string& format, media_handle& out) {
    std::lock_guard lock(image_mutex);
    try {
        // The name passes through the importer type, so "jpeg" reaches the decoder as "jpg" and an
        // unknown name such as "bmp" is described as a JPEG.
        const std::uint32_t type = image_type_for_file(format);
        media::image_info info;
        if (!media::describe_image(media::format_for_name(format_for_importer(type)), handle.data(),
                                   handle.size(), info, max_image_pixels()))
            return false;
        // The stored codec follows the importer type: "png" gives 'PNGf' and then 'png '.
        write_description(out, {codec_for_importer(type), info.width, info.height, info.depth});
        return true;
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}

bool read_image_description_from_stream(std::istream& in, const std::string& format, media_handle& out) {
    try {
        media_handle bytes;
        bytes.read_stream(in);
        return read_image_description(bytes, format, out);
    } catch (...) {
        // The result is the answer: the caller decides whether a picture it cannot have is an error.
        return false;
    }
}
