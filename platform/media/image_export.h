// Saving a pixel buffer to a file as a 24-bit picture, the format chosen by the file name's extension.
#pragma once

#include <string>

#include "platform/media/pixel_buffer.h"

namespace media {

// "png" writes PNG, "tif"/"tiff" TIFF, "gif" GIF (the colours reduced to a palette of 256), "jpg"/"jpeg", no
// extension or any other JPEG. True only when the whole file was written; a failed write leaves no file
// behind and gives the system's error number in `error` where there is one (EIO where the system named none).
bool export_image(const pixel_buffer& image, const std::string& path, int* error = nullptr);

// The extension export_image looks at: that of the file name (extension_of), without its folders.
std::string export_extension(const std::string& path);

// True when the file name ends in the extension of a format export_image writes as such, and the format is
// chosen by that ending: "jpg"/"jpeg", "png", "gif", "tif"/"tiff", case-insensitive.
bool export_format_known(const std::string& path);

}  // namespace media
