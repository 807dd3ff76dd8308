// Decoding a surface tile into 16-bit texels beside the JPEG library's own decode of the same bytes, and
// measuring and drawing a short label.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/level_sector.h"
#include "imaging/offscreen_image.h"
#include "imaging/text_style.h"
#include "platform/media/image_codec.h"
#include "platform/tests/media_fixtures.h"

namespace {

// A tile with smooth colour changes and some grain, as satellite imagery has.
const fixtures::bytes& tile() {
    // A tile of tile_row_texels by 300 pixels with three bytes per pixel, the three the generator
    // below writes.
    static const fixtures::bytes bytes = fixtures::jpeg(
        tile_row_texels, 300, 3,
        [](int x, int y, std::uint8_t* o) {
            // The top four bits of a hash of x and y, so the grain is 0 to 15. The red channel
            // then stays within 40 to 175, green within 70 to 185 and blue within 50 to 145, so
            // the byte casts never wrap.
            const unsigned grain =
                (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 28;
            o[0] = static_cast<std::uint8_t>(100 + 60 * std::sin(x * 0.01) + grain);
            o[1] = static_cast<std::uint8_t>(120 + 50 * std::cos(y * 0.03) + grain);
            o[2] = static_cast<std::uint8_t>(90 + 40 * std::sin((x + y) * 0.02) + grain);
        },
        85);
    return bytes;
}

void library_rgb_decode(benchmark::State& state) {
    const auto& bytes = tile();
    // One buffer for the whole image. Row r starts at r × tile_row_texels × 3, which assumes the
    // decoded width is tile_row_texels.
    std::vector<std::uint8_t> rgb(tile_row_texels * 300 * 3);
    for (auto _ : state) {
        // The decoder is created and destroyed inside the loop, so each iteration times a complete
        // decode from the compressed bytes.
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        // The output colour space can only be set between reading the header and starting
        // decompression.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // Scanlines are read one at a time, each straight into its place in the buffer.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.output_scanline) * tile_row_texels * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(library_rgb_decode)->Unit(benchmark::kMillisecond);

void tile_decode_to_16_bit(benchmark::State& state) {
    const auto& bytes = tile();
    media::pixel_buffer target;
    // Allocated once outside the loop; the callback hands back this same buffer on every decode.
    target.create(tile_row_texels, 300, 16);
    media::decode_options options;
    options.depth = 16;
    for (auto _ : state) {
        const bool ok = media::decode_image(media::image_format::jpeg, bytes.data(), bytes.size(), options,
                                            [&](const media::image_info&) { return &target; });
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(tile_decode_to_16_bit)->Unit(benchmark::kMillisecond);

// The tile pipeline's call: into a reused offscreen image, which keeps its old picture until the new one
// has decoded.
void tile_load_into_offscreen(benchmark::State& state) {
    const auto& bytes = tile();
    offscreen_image image;
    for (auto _ : state) {
        // Loads the same bytes as a JPEG at 16 bits into the same image each time.
        const bool ok = image.load_bytes(bytes.data(), bytes.size(), "jpg", 16);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(tile_load_into_offscreen)->Unit(benchmark::kMillisecond);

void label_measure_and_draw(benchmark::State& state) {
    text_style style(1, 9, {0xFFFF, 0xFFFF, 0}, 1 | 2);
    offscreen_image canvas;
    // The canvas is 160 by 20, the same area the label is drawn into.
    canvas.create_blank({160, 20}, 16, {0, 0, 0});
    const std::string label = "Sao Paulo, Brazil 23";
    for (auto _ : state) {
        const point size = style.measure(label);
        // The guard is built and destroyed inside each timed iteration, so its cost is part of the
        // figure.
        port_guard guard(canvas);
        style.draw(label, {160, 20}, {0, 0});
        benchmark::DoNotOptimize(size);
    }
}
// Reported in microseconds because measuring and drawing one short label is far under a
// millisecond.
BENCHMARK(label_measure_and_draw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
