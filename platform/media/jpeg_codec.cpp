// JPEG decoding with libjpeg-turbo. Library errors return here through the decoder's own error manager, so a
// damaged picture fails its decode instead of ending the program.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/media/codec_rows.h"

namespace media::detail {

namespace {

struct jpeg_error_state {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated;
};

void jpeg_fail(j_common_ptr info) {
    auto* state = reinterpret_cast<jpeg_error_state*>(info->err);
    std::longjmp(state->jump, 1);
}

// Warnings are not printed; running out of data is remembered, since the library would otherwise pad the
// missing rows with grey and report success.
void jpeg_message(j_common_ptr info, int level) {
    auto* state = reinterpret_cast<jpeg_error_state*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) state->truncated = true;
}

void jpeg_quiet(j_common_ptr) {}

struct jpeg_job {
    const std::uint8_t* data;
    std::size_t size;
    const decode_options* options;
    const target_provider* provider;
    image_info* describe_only;
    std::vector<std::uint8_t> rows;
    std::vector<JSAMPROW> pointers;
};

// Holds no object with a destructor, because the error manager may jump back into it.
bool jpeg_run(jpeg_decompress_struct& info, jpeg_job& job) {
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    image_info declared{static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                        grey ? 8 : 24};
    if (job.describe_only) {
        *job.describe_only = declared;
        return true;
    }
    pixel_buffer* target = obtain_target(declared, *job.options, *job.provider);
    if (!target) return false;
    // 16-bit targets take four bytes a pixel, which the conversion to 5-5-5 handles in vector registers.
    const bool padded = !grey && !cmyk && target->depth() == 16;
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : padded ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int components = info.output_components;
    const row_kind kind = grey ? row_kind::grey : padded ? row_kind::rgbx : row_kind::rgb;
    prepare_table(kind, nullptr, 0, *target);
    const bool direct = kind == row_kind::rgb && !cmyk && target->depth() == 24;
    const int batch = info.rec_outbuf_height > 0 ? info.rec_outbuf_height : 1;
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    job.rows.resize(stride * static_cast<std::size_t>(batch));
    job.pointers.resize(static_cast<std::size_t>(batch));
    std::vector<std::uint8_t>& rgb = job.rows;  // a reference: nothing to destroy here
    while (info.output_scanline < info.output_height) {
        const int y0 = static_cast<int>(info.output_scanline);
        const int count = std::min<int>(batch, static_cast<int>(info.output_height) - y0);
        for (int i = 0; i < count; ++i)
            job.pointers[static_cast<std::size_t>(i)] =
                direct ? target->row(y0 + i) : rgb.data() + stride * static_cast<std::size_t>(i);
        const int got =
            static_cast<int>(jpeg_read_scanlines(&info, job.pointers.data(), static_cast<JDIMENSION>(count)));
        if (got <= 0) return false;
        if (direct) continue;
        for (int i = 0; i < got; ++i) {
            std::uint8_t* line = rgb.data() + stride * static_cast<std::size_t>(i);
            if (cmyk) {
                // Adobe writes CMYK inverted, so each channel times black is already the RGB value.
                for (int x = 0; x < width; ++x) {
                    const unsigned k = line[4 * x + 3];
                    line[3 * x] = static_cast<std::uint8_t>(line[4 * x] * k / 255);
                    line[3 * x + 1] = static_cast<std::uint8_t>(line[4 * x + 1] * k / 255);
                    line[3 * x + 2] = static_cast<std::uint8_t>(line[4 * x + 2] * k / 255);
                }
            }
            convert_row(kind, line, width, nullptr, 0, *target, y0 + i);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool decode_jpeg(const std::uint8_t* data, std::size_t size, const decode_options& options,
                 const target_provider& target, image_info* describe_only) {
    jpeg_job job{data, size, &options, &target, describe_only, {}, {}};
    jpeg_decompress_struct info;
    jpeg_error_state errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_message;
    errors.manager.output_message = jpeg_quiet;
    errors.truncated = false;
    jpeg_create_decompress(&info);
    volatile bool ok = false;
    if (setjmp(errors.jump) == 0) ok = jpeg_run(info, job);
    jpeg_destroy_decompress(&info);
    return ok && !errors.truncated;
}

}  // namespace media::detail
