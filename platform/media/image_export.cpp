/*
 * Writes a pixel_buffer to a file in the format named by the file name's extension. export_image
 * first turns the buffer into packed 8-bit RGB rows, then hands them to the writer for that
 * format. JPEG and PNG are compressed into memory and then written by write_file. TIFF is written
 * straight to the file by libtiff, and GIF is written through giflib on a descriptor after
 * reduce_to_palette. A writer that fails after creating its file removes it and keeps errno, which
 * export_image reports to its caller.
 */
#include "platform/media/image_export.h"

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include "platform/media/image_codec.h"
#include "platform/media/palette_reduction.h"

namespace media {

namespace {

// The picture as rows of 8-bit red, green, blue.
std::vector<std::uint8_t> rgb_rows(const pixel_buffer& image) {
    // The size is computed in size_t so that width times height times 3 cannot overflow int.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width()) *
                                  static_cast<std::size_t>(image.height()) * 3);
    std::size_t i = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const rgb_color c = image.get_pixel(x, y);
            // Each channel is shifted right by eight bits and only its top byte is kept, so 0xABCD
            // becomes 0xAB.
            out[i++] = static_cast<std::uint8_t>(c.red >> 8);
            out[i++] = static_cast<std::uint8_t>(c.green >> 8);
            out[i++] = static_cast<std::uint8_t>(c.blue >> 8);
        }
    return out;
}

// A failed write's file goes; the system's reason for the failure stays for the caller.
void remove_failed(const std::string& path) {
    // std::remove may itself change errno, so the error of the failed write is saved around it.
    const int reason = errno;
    std::remove(path.c_str());
    errno = reason;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    // fclose is checked as well, because buffered data can still fail to reach the disk when the
    // file is closed.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    remove_failed(path);
    return false;
}

// manager must stay the first member: info->err points at it, and jpeg_write_fail casts that
// pointer back to the whole struct to reach jump.
struct jpeg_write_errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Jumps back to the setjmp in write_jpeg instead of letting the library's default handler end the
// program.
void jpeg_write_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<jpeg_write_errors*>(info->err)->jump, 1);
}
void jpeg_write_quiet(j_common_ptr) {}

// jpeg_mem_dest allocates this buffer with malloc and grows it as needed, so it is released with
// free.
struct jpeg_output {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~jpeg_output() { std::free(buffer); }
};

// Holds no object with a destructor, because the error manager may jump back into it.
void jpeg_compress_rows(jpeg_compress_struct& info, jpeg_output& out, const std::uint8_t* rgb, int width,
                        int height) {
    jpeg_mem_dest(&info, &out.buffer, &out.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 90, with TRUE forcing baseline quantisation tables.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are taken in the order the library asks for them through next_scanline, each width
        // * 3 bytes into the packed buffer.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) *
                                                      static_cast<std::size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
}

bool write_jpeg(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    jpeg_compress_struct info;
    jpeg_write_errors errors;
    jpeg_output out;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_write_fail;
    errors.manager.output_message = jpeg_write_quiet;
    jpeg_create_compress(&info);
    // volatile keeps the value reliable after a longjmp back into this frame.
    volatile bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_compress_rows(info, out, rgb.data(), width, height);
        ok = true;
    }
    // Runs on both the normal path and the jump path, so the compressor's memory is always
    // released.
    jpeg_destroy_compress(&info);
    // Nothing is written when compression failed, so a failed JPEG never creates a file.
    return ok && out.buffer && write_file(path, out.buffer, out.size);
}

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Screen captures favour speed over a few percent of file size. The buffer takes the largest
    // possible file, so the picture is compressed once rather than once to size it and again to keep it.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // This is the library's upper bound for the encoded size; png_image_write_to_memory lowers
    // size to the real length.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<std::uint8_t> bytes(size);
    // Stride 0 lets the library derive the row length from width and format, and no colour map is
    // passed.
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
    return write_file(path, bytes.data(), size);
}

bool write_tiff(const std::string& path, std::vector<std::uint8_t>& rgb, int width, int height) {
    // Null handlers silence libtiff's messages for the whole process, not just for this file.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    // The && chain stops at the first field that fails to set; the strip size is left for the
    // library to choose.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // The loop stops at the first row that fails to write; TIFFWriteScanline returns 1 on success.
    for (int y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tiff,
                               rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3,
                               static_cast<std::uint32_t>(y), 0) == 1;
    ok = ok && TIFFFlush(tiff) == 1;
    // The file is closed whether or not writing succeeded, and only then removed on failure.
    TIFFClose(tiff);
    if (!ok) remove_failed(path);
    return ok;
}

// GIF holds at most 256 colours, so the 24-bit frame gets a palette of its own.
bool write_gif(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    // The format's sizes are 16-bit.
    if (width > 0xFFFF || height > 0xFFFF) return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Uses the default of up to 256 colours; each pixel's index points into reduced.palette.
    palette_picture reduced = reduce_to_palette(rgb.data(), count);
    // The format's colour table has a power of two entries.
    GifColorType palette[256] = {};
    for (std::size_t i = 0; i < reduced.palette.size(); ++i)
        palette[i] = {reduced.palette[i][0], reduced.palette[i][1], reduced.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map) return false;
    std::vector<GifByteType>& indices = reduced.indices;
    int error = 0;
    // Opened here rather than by the library, which would make a new file readable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    GifFileType* gif = fd < 0 ? nullptr : EGifOpenFileHandle(fd, &error);
    // The descriptor opened but giflib could not take it, so it is closed here and the empty file
    // removed.
    if (fd >= 0 && !gif) {
        ::close(fd);
        remove_failed(path);
    }
    bool ok = gif != nullptr;
    if (ok) {
        // Colour resolution 8, background index 0, and the one global map; the image covers the
        // whole screen, is not interlaced and has no local map.
        ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y)
            ok = EGifPutLine(gif,
                             indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                             width) == GIF_OK;
        // EGifCloseFile comes first in the expression so that it runs even after an earlier
        // failure, which closes the file before any removal.
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
        if (!ok) remove_failed(path);
    }
    // The map is freed on every path after GifMakeMapObject succeeded.
    GifFreeMapObject(map);
    return ok;
}

}  // namespace

std::string export_extension(const std::string& path) {
    // Folders are stripped so that a dot in a folder name is not taken as the extension:
    // "shots.v2/capture" gives "" rather than "v2/capture".
    const auto slash = path.find_last_of('/');
    return extension_of(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool export_format_known(const std::string& path) {
    std::string extension = export_extension(path);
    // A name holding ".bz2" has its format named before it: what ends the name is then something else.
    if (extension.empty() || !path.ends_with("." + extension)) return false;
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"jpg", "jpeg", "png", "gif", "tif", "tiff"})
        if (extension == known) return true;
    return false;
}

bool export_image(const pixel_buffer& image, const std::string& path, int* error) {
    // An empty image or an empty path is refused before any file is touched.
    if (image.empty() || path.empty()) {
        if (error) *error = EINVAL;
        return false;
    }
    // Any extension that format_for_name does not know falls through to JPEG.
    const image_format format = format_for_name(export_extension(path));
    std::vector<std::uint8_t> rgb = rgb_rows(image);
    // errno is cleared so that an error left over from earlier code is not reported as this
    // write's cause.
    errno = 0;
    bool written = false;
    if (format == image_format::gif)
        written = write_gif(path, rgb, image.width(), image.height());
    else if (format == image_format::png)
        written = write_png(path, rgb, image.width(), image.height());
    else if (format == image_format::tiff)
        written = write_tiff(path, rgb, image.width(), image.height());
    else
        written = write_jpeg(path, rgb, image.width(), image.height());
    // EIO stands in when a library failed without setting errno.
    if (!written && error) *error = errno != 0 ? errno : EIO;
    return written;
}

}  // namespace media
