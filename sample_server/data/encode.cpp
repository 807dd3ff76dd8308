/*
 * Turns pixel buffers into JPEG or PNG bytes and bundles named entries into a ustar archive, all
 * in memory and returned as std::string. The JPEG path gives libjpeg an error handler that
 * longjmps back into compress_rows instead of ending the process, so a failure becomes an empty
 * result after the compressor is destroyed. The PNG path calls libpng's simplified writer twice,
 * once to learn the size and once to fill the output. The tar writer builds each 512-byte header
 * by hand and follows it with the data, padded to whole blocks.
 */
#include "sample_server/data/encode.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sample {

namespace {

// The libjpeg error manager comes first, so the err pointer libjpeg passes to handlers can be cast
// back to the whole struct to reach the jump buffer.
struct jpeg_errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Stands in for libjpeg's default error exit, which does not return, by jumping back to the setjmp
// in compress_rows.
void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<jpeg_errors*>(info->err)->jump, 1);
}

// Drops libjpeg's warning and error text so nothing is printed.
void jpeg_quiet(j_common_ptr) {}

// Runs the compressor over every row; kept apart from encode_jpeg so that no object with a destructor
// lives in the frame that longjmp leaves.
bool compress_rows(jpeg_compress_struct& info, const media::pixel_buffer& image, int quality,
                   unsigned char** out, unsigned long* size, jpeg_errors& errors) {
    // A nonzero return means jpeg_fail jumped here from inside a libjpeg call; the caller then
    // destroys the compressor and frees any partial output.
    if (setjmp(errors.jump) != 0) return false;
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    // Depth 8 goes out as one grey channel and depth 24 as three RGB bytes; encode_jpeg lets no
    // other depth reach here.
    bool grey = image.depth() == 8;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < image.height(); ++y) {
        // libjpeg takes a non-const row pointer but only reads the row while compressing.
        JSAMPROW row = const_cast<JSAMPROW>(image.row(y));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::string encode_jpeg(const media::pixel_buffer& image, int quality) {
    // Empty buffers and depths other than 8 or 24 give an empty string before libjpeg is touched.
    if (image.empty() || (image.depth() != 24 && image.depth() != 8)) return {};
    jpeg_compress_struct info;
    jpeg_errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.output_message = jpeg_quiet;
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool ok = compress_rows(info, image, quality, &out, &size, errors);
    // Runs after success and after a jump alike, so the compressor's memory is released on both
    // paths.
    jpeg_destroy_compress(&info);
    std::string result;
    // A failed compression yields an empty string even if some output was written; the buffer
    // jpeg_mem_dest allocated is freed with free either way.
    if (ok && out) result.assign(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return result;
}

std::string encode_png(const media::pixel_buffer& image) {
    if (image.empty()) return {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    std::vector<std::uint8_t> rgba;
    const void* pixels = image.pixels();
    int stride = image.row_bytes();
    switch (image.depth()) {
        case 8:
            png.format = PNG_FORMAT_GRAY;
            break;
        case 24:
            png.format = PNG_FORMAT_RGB;
            break;
        case 32: {
            // Native 0xAARRGGBB words become RGBA bytes.
            png.format = PNG_FORMAT_RGBA;
            rgba.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) *
                        4);
            for (int y = 0; y < image.height(); ++y) {
                const auto* src = reinterpret_cast<const std::uint32_t*>(image.row(y));
                std::uint8_t* dst =
                    rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) * 4;
                for (int x = 0; x < image.width(); ++x) {
                    std::uint32_t w = src[x];
                    // Example: the word 0x80FF2010 becomes R 0xFF, G 0x20, B 0x10 and alpha 0x80.
                    dst[4 * x] = static_cast<std::uint8_t>(w >> 16);
                    dst[4 * x + 1] = static_cast<std::uint8_t>(w >> 8);
                    dst[4 * x + 2] = static_cast<std::uint8_t>(w);
                    dst[4 * x + 3] = static_cast<std::uint8_t>(w >> 24);
                }
            }
            pixels = rgba.data();
            // The repacked rows are tightly packed, four bytes per pixel, so the stride no longer
            // matches the source buffer's.
            stride = image.width() * 4;
            break;
        }
        default:
            return {};
    }
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the size needed; the second writes into a
    // string of that size, and the resize trims it to what was written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, stride, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, stride, nullptr)) return {};
    out.resize(size);
    return out;
}

namespace {

void put_octal(char* field, std::size_t width, unsigned long long value) {
    // width - 1 digits and a terminating NUL, as ustar readers expect.
    std::string digits(width - 1, '0');
    for (std::size_t i = width - 1; i-- > 0 && value;) {
        digits[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    std::memcpy(field, digits.data(), width - 1);
    field[width - 1] = '\0';
}

}  // namespace

std::string write_tar(const std::vector<tar_entry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        // 99 bytes leaves room for a terminating NUL in the 100-byte name field.
        if (e.name.empty() || e.name.size() > 99) throw std::invalid_argument("tar entry name: " + e.name);
        char header[512];
        std::memset(header, 0, sizeof header);
        std::memcpy(header, e.name.data(), e.name.size());
        // Mode, owner and group ids, size and modification time go at their fixed ustar offsets; a
        // time before the epoch is written as 0.
        put_octal(header + 100, 8, 0644);
        put_octal(header + 108, 8, 0);
        put_octal(header + 116, 8, 0);
        put_octal(header + 124, 12, e.data.size());
        put_octal(header + 136, 12, static_cast<unsigned long long>(e.modified < 0 ? 0 : e.modified));
        header[156] = e.type;
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is summed with its own eight bytes set to spaces; writing six octal digits
        // and a NUL leaves the eighth byte a space.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        std::snprintf(header + 148, 8, "%06o", sum);
        out.append(header, sizeof header);
        out += e.data;
        // Pads the data to whole 512-byte blocks: 700 bytes get 324 zeros, while 0 or 512 bytes
        // get none.
        out.append((512 - e.data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

}  // namespace sample
