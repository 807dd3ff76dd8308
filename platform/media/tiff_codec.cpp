// TIFF decoding with libtiff over a memory buffer; the library's messages are silenced and its failures
// become a failed decode.
#include <cstring>
#include <mutex>
#include <vector>

#include <tiffio.h>

#include "platform/media/codec_rows.h"

namespace media::detail {

namespace {

// Read cursor over the caller's bytes. They are not copied, so they must outlive the TIFF handle.
struct tiff_memory {
    const std::uint8_t* data;
    toff_t size;
    toff_t position;
};

tsize_t tiff_read(thandle_t h, tdata_t out, tsize_t length) {
    auto* m = static_cast<tiff_memory*>(h);
    // A read at or past the end returns 0 bytes, and a read near the end is cut short to the bytes
    // that remain.
    if (length < 0 || m->position >= m->size) return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(length), m->size - m->position);
    std::memcpy(out, m->data + m->position, n);
    m->position += n;
    return static_cast<tsize_t>(n);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) {
    return 0;
}
// Follows SEEK_SET, SEEK_CUR or SEEK_END; any other whence counts from 0.
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<tiff_memory*>(h);
    toff_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
    m->position = base + offset;
    return m->position;
}
int tiff_close(thandle_t) {
    return 0;
}
toff_t tiff_size(thandle_t h) {
    return static_cast<tiff_memory*>(h)->size;
}
// Returning 0 reports no mapping, so libtiff reads everything through tiff_read.
int tiff_map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

// Null handlers stop libtiff from printing its messages. The handlers are global, so they are set
// only once per process.
void silence_tiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

class tiff_file {
  public:
    tiff_file(const std::uint8_t* data, std::size_t size) : memory_{data, size, 0} {
        silence_tiff();
        // The 'm' in the mode turns off libtiff's memory mapping. The handle stays null when the
        // header cannot be read.
        tiff_ = TIFFClientOpen("memory", "rm", &memory_, tiff_read, tiff_write, tiff_seek, tiff_close,
                               tiff_size, tiff_map, tiff_unmap);
    }
    ~tiff_file() {
        if (tiff_) TIFFClose(tiff_);
    }
    tiff_file(const tiff_file&) = delete;
    tiff_file& operator=(const tiff_file&) = delete;
    TIFF* get() const { return tiff_; }

  private:
    tiff_memory memory_;
    TIFF* tiff_ = nullptr;
};

}  // namespace

bool decode_tiff(const std::uint8_t* data, std::size_t size, const decode_options& options,
                 const target_provider& provider, image_info* describe_only) {
    tiff_file file(data, size);
    TIFF* tiff = file.get();
    if (!tiff) return false;
    std::uint32_t width = 0, height = 0;
    // Fallback values for fields that TIFFGetFieldDefaulted leaves unset.
    std::uint16_t samples = 1, extra = 0, photometric = PHOTOMETRIC_RGB;
    std::uint16_t* extra_types = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extra_types);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // Grey means one colour sample once the extra samples are taken away, with either grey
    // photometric. RGB with alpha (4 samples, 1 extra) is not grey and gets depth 32.
    const bool grey = samples - extra == 1 &&
                      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    // Dimensions are clamped to 2^30 so they fit an int; the raster below still uses the full
    // values.
    image_info declared{static_cast<int>(std::min<std::uint32_t>(width, 1u << 30)),
                        static_cast<int>(std::min<std::uint32_t>(height, 1u << 30)),
                        extra > 0 ? 32
                        : grey    ? 8
                                  : 24};
    // describe_only asks for the header's size and depth alone, so no target is obtained and no
    // pixels are read.
    if (describe_only) {
        *describe_only = declared;
        return true;
    }
    pixel_buffer* target = obtain_target(declared, options, provider);
    if (!target) return false;
    std::vector<std::uint32_t> raster;
    // A raster too large to allocate fails the decode instead of throwing.
    try {
        raster.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // libtiff turns every layout into packed RGBA words with the top row first, so row y of the
    // raster is image row y.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
    const row_kind kind = declared.depth == 32 ? row_kind::rgba : grey ? row_kind::grey : row_kind::rgb;
    prepare_table(kind, nullptr, 0, *target);
    // Sized for 4 bytes a pixel, the widest of the three kinds.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t v = src[x];
            if (kind == row_kind::grey) {
                // Grey rows take the red channel as the grey value.
                line[x] = static_cast<std::uint8_t>(TIFFGetR(v));
            } else if (kind == row_kind::rgb) {
                line[3 * x] = TIFFGetR(v), line[3 * x + 1] = TIFFGetG(v), line[3 * x + 2] = TIFFGetB(v);
            } else {
                line[4 * x] = TIFFGetR(v), line[4 * x + 1] = TIFFGetG(v), line[4 * x + 2] = TIFFGetB(v),
                         line[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(v));
            }
        }
        // Rows are converted one at a time, after prepare_table has set up the target for this
        // kind.
        convert_row(kind, line.data(), static_cast<int>(width), nullptr, 0, *target, static_cast<int>(y));
    }
    return true;
}

}  // namespace media::detail
