// Small encoded pictures made at test time with the codec libraries themselves, and helpers to damage them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace fixtures {

using bytes = std::vector<std::uint8_t>;
// Red, green, blue (and alpha) of pixel (x, y).
using pixel_fn = std::function<void(int x, int y, std::uint8_t* out)>;

// Compresses into a memory buffer in scanline order, calling pixel once for each pixel. The
// scratch px is zeroed, and only its first components bytes are copied. One component means
// greyscale; any other count is treated as RGB.
inline bytes jpeg(int width, int height, int components, const pixel_fn& pixel, int quality = 95) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // libjpeg's standard error manager ends the process on a fatal error, so no error path is
    // checked here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t px[4] = {};
            pixel(x, static_cast<int>(info.next_scanline), px);
            std::memcpy(&row[static_cast<std::size_t>(x) * static_cast<std::size_t>(components)], px,
                        static_cast<std::size_t>(components));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated out with malloc, so it is copied and then freed with free.
    bytes result(out, out + size);
    std::free(out);
    return result;
}

// format: PNG_FORMAT_GRAY, PNG_FORMAT_RGB, PNG_FORMAT_RGBA or PNG_FORMAT_RGB_COLORMAP (pixel gives the
// index in out[0]; the colour map is `palette`, three bytes an entry).
inline bytes png(int width, int height, png_uint_32 format, const pixel_fn& pixel,
                 const std::vector<std::uint8_t>& palette = {}) {
    png_image image;
    // The simplified libpng API requires a zeroed image struct with version set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    if (format & PNG_FORMAT_FLAG_COLORMAP)
        image.colormap_entries = static_cast<png_uint_32>(palette.size() / 3);
    // A colour-mapped image stores one index byte per pixel.
    const int channels = (format & PNG_FORMAT_FLAG_COLORMAP) ? 1 : PNG_IMAGE_SAMPLE_CHANNELS(format);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t px[4] = {};
            pixel(x, y, px);
            std::memcpy(&pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)) *
                                static_cast<std::size_t>(channels)],
                        px, static_cast<std::size_t>(channels));
        }
    png_alloc_size_t size = 0;
    // A null buffer only reports the needed size. The second call writes the data, and the resize
    // keeps the size it actually used.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                              palette.empty() ? nullptr : palette.data());
    bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                              palette.empty() ? nullptr : palette.data());
    out.resize(size);
    return out;
}

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use. 0u - (crc & 1) is all ones
// when the low bit is set, so the polynomial is XORed in only then.
inline std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header then claims another size (the header's checksum is made to match).
inline bytes png_claiming(std::uint32_t width, std::uint32_t height) {
    bytes b = png(2, 2, PNG_FORMAT_RGB, [](int, int, std::uint8_t* o) { o[0] = o[1] = o[2] = 128; });
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 24), b[at + 1] = (v >> 16) & 255, b[at + 2] = (v >> 8) & 255,
        b[at + 3] = v & 255;
    };
    // IHDR data follows the 8-byte signature, the 4-byte length and the 4-byte type, so width sits
    // at 16 and height at 20.
    put32(16, width);
    put32(20, height);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29.
    put32(29, crc32_of(&b[12], 17));
    return b;
}

// indices is row-major, width * height entries. transparent -1 means no transparent index.
struct gif_frame_spec {
    int left, top, width, height;
    std::vector<std::uint8_t> indices;
    int delay = 0;
    int transparent = -1;
    int disposal = DISPOSAL_UNSPECIFIED;
};

// Appends to the byte vector passed to EGifOpen as UserData, and returns length to report that all
// of it was written.
inline int gif_write(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF with a global colour map of `colors` (red, green, blue each) and the given frames.
inline bytes gif(int width, int height, const std::vector<std::uint8_t>& colors,
                 const std::vector<gif_frame_spec>& frames) {
    bytes out;
    int error = 0;
    GifFileType* g = EGifOpen(&out, gif_write, &error);
    const int count = static_cast<int>(colors.size() / 3);
    // bits is the smallest value with 1 << bits at least count, and never below 1. For example, 3
    // colours give 2 bits and a 4-entry map whose last entry stays zero.
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    std::vector<GifColorType> entries(1 << bits);
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)] = {colors[static_cast<std::size_t>(3 * i)],
                                                colors[static_cast<std::size_t>(3 * i + 1)],
                                                colors[static_cast<std::size_t>(3 * i + 2)]};
    ColorMapObject* map = GifMakeMapObject(1 << bits, entries.data());
    // Graphics control extensions need GIF89.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, width, height, bits, 0, map);
    for (const auto& f : frames) {
        // Each frame gets its own control extension before its image descriptor.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const std::size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        // The image is not interlaced and has no local map, so the global map applies.
        EGifPutImageDesc(g, f.left, f.top, f.width, f.height, false, nullptr);
        for (int y = 0; y < f.height; ++y)
            EGifPutLine(g,
                        const_cast<GifPixelType*>(f.indices.data()) +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width),
                        f.width);
    }
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

inline bytes tiff_rgb(int width, int height, const pixel_fn& pixel) {
    // libtiff writes to a named file, so mkstemp makes a unique one. Its descriptor is closed
    // because TIFFOpen reopens the file by name. The bytes are read back and the file is removed.
    char name[] = "/tmp/mv_fixture_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    TIFF* t = TIFFOpen(name, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t px[4] = {};
            pixel(x, y, px);
            std::memcpy(&row[static_cast<std::size_t>(x) * 3], px, 3);
        }
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(t);
    bytes out;
    if (std::FILE* f = std::fopen(name, "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    std::remove(name);
    return out;
}

inline bytes truncated(bytes b, std::size_t keep) {
    // A keep larger than the size leaves the bytes unchanged.
    b.resize(std::min(keep, b.size()));
    return b;
}

inline pixel_fn solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Alpha is 255, so RGBA formats come out opaque.
    return [=](int, int, std::uint8_t* o) { o[0] = r, o[1] = g, o[2] = b, o[3] = 255; };
}

}  // namespace fixtures
