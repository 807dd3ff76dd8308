/*
 * Tests the media image codecs on pictures that the fixtures build in memory: describing, decoding
 * at chosen depths, limits on size, GIF frames and export. The decode helper passes decode_image a
 * callback that the decoder calls with the picture's info to get a target buffer. The callback
 * counts those calls, so a test can tell a failure before the buffer is asked for from one after.
 * saved_as_gif writes a picture with export_image into a temporary folder and decodes the file
 * again at depth 32.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "platform/media/image_codec.h"
#include "platform/media/image_export.h"
#include "platform/tests/media_fixtures.h"
#include "platform/tests/temp_tree.h"

using media::image_format;

namespace {

// Decodes into a fresh buffer of the depth the decoder asks for.
struct decoded {
    bool ok = false;
    // The number of times the decoder asked for a target, which is 0 when it failed before asking.
    int asked = 0;
    media::image_info described;
    media::pixel_buffer buffer;
};

void decode(image_format format, const fixtures::bytes& b, int depth, decoded& out,
            long long cap = media::default_max_pixels) {
    media::decode_options options;
    options.depth = depth;
    options.max_pixels = cap;
    // describe_image fills image_info as well; here the same struct goes to the callback.
    out.ok = media::decode_image(format, b.data(), b.size(), options, [&](const media::image_info& info) {
        ++out.asked;
        out.described = info;
        // A buffer that cannot be created gives the decoder nullptr instead of a target.
        return out.buffer.create(info.width, info.height, info.depth) ? &out.buffer : nullptr;
    });
}

// The picture saved as a GIF file and decoded again at depth 32.
bool saved_as_gif(const media::pixel_buffer& picture, decoded& out) {
    test_support::temp_tree dir;
    const std::string path = dir.path("picture.gif");
    if (!media::export_image(picture, path)) return false;
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as bytes, so the decode sees exactly what export_image wrote.
    const fixtures::bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    decode(image_format::gif, file, 32, out);
    return out.ok;
}

std::uint16_t word_at(const media::pixel_buffer& b, int x, int y) {
    // Two bytes per pixel, big-endian, so pixel x starts at byte 2x of row y.
    return media::load_be16(b.row(y) + 2 * x);
}

fixtures::pixel_fn gradient() {
    // Red is x * 40 and green is y * 50, wrapped to a byte, so at x = 7 red is 280 - 256 = 24.
    // Blue is always 200 and alpha 255.
    return [](int x, int y, std::uint8_t* o) {
        o[0] = static_cast<std::uint8_t>(x * 40), o[1] = static_cast<std::uint8_t>(y * 50), o[2] = 200,
        o[3] = 255;
    };
}

}  // namespace

TEST(media_codec, format_names_ignore_case_and_default_to_jpeg) {
    const struct {
        const char* name;
        image_format format;
    } cases[] = {{"jpg", image_format::jpeg},  {"JPEG", image_format::jpeg}, {"png", image_format::png},
                 {"PNG", image_format::png},   {"Gif", image_format::gif},   {"tif", image_format::tiff},
                 {"TIFF", image_format::tiff}, {"bmp", image_format::jpeg},  {"", image_format::jpeg}};
    // Case is ignored. "bmp" and the empty name are no written format and fall back to JPEG.
    for (const auto& c : cases)
        EXPECT_EQ(media::format_for_name(c.name), c.format) << c.name;
}

// Only a name ending in a written format's extension is saved in that format; any other name would be written
// as a JPEG that its name does not announce.
TEST(media_codec, a_saved_name_must_end_in_the_extension_of_a_written_format) {
    const struct {
        const char* path;
        bool known;
    } cases[] = {{"/tmp/a.jpg", true},     {"/tmp/a.JPEG", true}, {"/tmp/a.png", true},
                 {"/tmp/a.Gif", true},     {"/tmp/a.tif", true},  {"/tmp/a.TIFF", true},
                 {"/tmp/v.1/a.png", true}, {"/tmp/a.bmp", false}, {"/tmp/a.png.bz2", false},
                 {"/tmp/a", false},        {"/tmp/a.", false},    {"/tmp/v.png/a", false}};
    // Only the extension of the last path part counts: "/tmp/v.1/a.png" is a PNG, while
    // "/tmp/v.png/a", "/tmp/a." and "/tmp/a.png.bz2" are not known.
    for (const auto& c : cases)
        EXPECT_EQ(media::export_format_known(c.path), c.known) << c.path;
}

TEST(media_codec, describe_reports_size_and_own_depth) {
    // Two colours, red and blue, for the palette PNG and the GIF.
    const std::vector<std::uint8_t> palette{255, 0, 0, 0, 0, 255};
    const struct {
        const char* label;
        image_format format;
        fixtures::bytes data;
        int width, height, depth;
    } cases[] = {
        {"jpeg colour", image_format::jpeg, fixtures::jpeg(30, 20, 3, fixtures::solid(1, 2, 3)), 30, 20, 24},
        {"jpeg grey", image_format::jpeg, fixtures::jpeg(17, 9, 1, fixtures::solid(9, 9, 9)), 17, 9, 8},
        {"png rgb", image_format::png, fixtures::png(5, 4, PNG_FORMAT_RGB, fixtures::solid(1, 2, 3)), 5, 4,
         24},
        {"png grey", image_format::png, fixtures::png(5, 4, PNG_FORMAT_GRAY, fixtures::solid(1, 2, 3)), 5, 4,
         8},
        {"png rgba", image_format::png, fixtures::png(5, 4, PNG_FORMAT_RGBA, fixtures::solid(1, 2, 3)), 5, 4,
         32},
        {"png palette", image_format::png,
         fixtures::png(
             6, 2, PNG_FORMAT_RGB_COLORMAP, [](int x, int, std::uint8_t* o) { o[0] = x & 1; }, palette),
         6, 2, 8},
        {"gif", image_format::gif,
         fixtures::gif(4, 3, palette, {{0, 0, 4, 3, std::vector<std::uint8_t>(12, 1)}}), 4, 3, 8},
        {"tiff", image_format::tiff, fixtures::tiff_rgb(7, 3, fixtures::solid(1, 2, 3)), 7, 3, 24},
    };
    // describe_image reports each picture's own depth: 24 for colour, 8 for grey and palettes, 32
    // for RGBA.
    for (const auto& c : cases) {
        media::image_info info;
        ASSERT_TRUE(media::describe_image(c.format, c.data.data(), c.data.size(), info)) << c.label;
        EXPECT_EQ(info.width, c.width) << c.label;
        EXPECT_EQ(info.height, c.height) << c.label;
        EXPECT_EQ(info.depth, c.depth) << c.label;
    }
}

TEST(media_codec, lossless_sources_decode_to_exact_16_bit_words_with_the_top_bit_clear) {
    const fixtures::pixel_fn pixels = gradient();
    const struct {
        const char* label;
        image_format format;
        fixtures::bytes data;
    } cases[] = {
        {"png rgb", image_format::png, fixtures::png(6, 5, PNG_FORMAT_RGB, pixels)},
        {"png rgba", image_format::png, fixtures::png(6, 5, PNG_FORMAT_RGBA, pixels)},
        {"tiff", image_format::tiff, fixtures::tiff_rgb(6, 5, pixels)},
    };
    for (const auto& c : cases) {
        decoded d;
        // Asking for depth 16 on a lossless source must give exactly pack_555 of the 8-bit values,
        // with nothing lost to the codec.
        decode(c.format, c.data, 16, d);
        ASSERT_TRUE(d.ok) << c.label;
        EXPECT_EQ(d.described.depth, 16) << c.label;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                std::uint8_t px[4];
                pixels(x, y, px);
                // The expected word is recomputed from the same gradient, for example (200, 200,
                // 200) at x = 5, y = 4.
                EXPECT_EQ(word_at(d.buffer, x, y), media::pack_555(px[0], px[1], px[2])) << c.label << x << y;
            }
    }
}

TEST(media_codec, jpeg_decodes_close_to_its_source_at_every_depth) {
    // A solid colour at the highest quality keeps the JPEG's loss small.
    const auto data = fixtures::jpeg(16, 16, 3, fixtures::solid(200, 100, 50), 100);
    for (int depth : {16, 24, 32}) {
        decoded d;
        decode(image_format::jpeg, data, depth, d);
        ASSERT_TRUE(d.ok) << depth;
        ASSERT_EQ(d.buffer.depth(), depth);
        const media::rgb_color c = d.buffer.get_pixel(7, 7);
        // get_pixel gives 16-bit channels, so >> 8 compares them with the 8-bit source within 9.
        EXPECT_NEAR(c.red >> 8, 200, 9) << depth;
        EXPECT_NEAR(c.green >> 8, 100, 9) << depth;
        EXPECT_NEAR(c.blue >> 8, 50, 9) << depth;
    }
}

TEST(media_codec, greyscale_keeps_index_zero_white) {
    const auto png = fixtures::png(3, 1, PNG_FORMAT_GRAY, [](int x, int, std::uint8_t* o) {
        o[0] = static_cast<std::uint8_t>(x * 100);
    });
    const auto jpg = fixtures::jpeg(8, 8, 1, fixtures::solid(255, 255, 255), 100);
    decoded p, j;
    // Depth 0 leaves the decoder to pick, and a grey picture comes out at depth 8.
    decode(image_format::png, png, 0, p);
    decode(image_format::jpeg, jpg, 0, j);
    ASSERT_TRUE(p.ok && j.ok);
    ASSERT_EQ(p.buffer.depth(), 8);
    // The grey table is inverted: index 0 is white and 255 black, so a stored index is 255 minus
    // the grey level.
    EXPECT_EQ(p.buffer.color_table()[0], (media::rgb_color{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(p.buffer.color_table()[255], (media::rgb_color{0, 0, 0}));
    EXPECT_EQ(p.buffer.row(0)[0], 255);  // black
    // Grey 200 at x = 2 is stored as 255 - 200 = 55.
    EXPECT_EQ(p.buffer.row(0)[2], 55);   // grey 200
    EXPECT_EQ(j.buffer.depth(), 8);
    // The white JPEG should store index 0; up to 1 allows for the codec's loss.
    EXPECT_LE(j.buffer.row(3)[3], 1);  // white
}

TEST(media_codec, palette_pictures_keep_indices_and_colours_at_depth_8) {
    const std::vector<std::uint8_t> palette{255, 0, 0, 0, 255, 0, 0, 0, 255};
    const auto png = fixtures::png(
        3, 1, PNG_FORMAT_RGB_COLORMAP,
        [](int x, int, std::uint8_t* o) { o[0] = static_cast<std::uint8_t>(x); }, palette);
    decoded d;
    decode(image_format::png, png, 0, d);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.buffer.depth(), 8);
    for (int x = 0; x < 3; ++x) {
        const media::rgb_color c = d.buffer.get_pixel(x, 0);
        EXPECT_EQ(c, media::color_from_8(palette[static_cast<std::size_t>(3 * x)],
                                         palette[static_cast<std::size_t>(3 * x + 1)],
                                         palette[static_cast<std::size_t>(3 * x + 2)]))
            << x;
    }
}

// target_asked says whether the decoder got past the header and asked for a buffer before it
// failed.
TEST(media_codec, damaged_or_oversized_pictures_fail) {
    const auto jpg = fixtures::jpeg(64, 64, 3, gradient());
    const auto png = fixtures::png(32, 32, PNG_FORMAT_RGB, gradient());
    const auto tif = fixtures::tiff_rgb(32, 32, gradient());
    const struct {
        const char* label;
        image_format format;
        fixtures::bytes data;
        bool target_asked;
    } cases[] = {
        {"truncated jpeg", image_format::jpeg, fixtures::truncated(jpg, jpg.size() / 2), true},
        {"jpeg header only", image_format::jpeg, fixtures::truncated(jpg, 20), false},
        {"png claiming 10^6 x 10^6", image_format::png, fixtures::png_claiming(1000000, 1000000), false},
        {"truncated png", image_format::png, fixtures::truncated(png, png.size() - 30), true},
        {"truncated tiff", image_format::tiff, fixtures::truncated(tif, 40), false},
        {"not a gif", image_format::gif, png, false},
        {"empty", image_format::png, {}, false},
    };
    for (const auto& c : cases) {
        decoded d;
        decode(c.format, c.data, 16, d);
        EXPECT_FALSE(d.ok) << c.label;
        EXPECT_EQ(d.asked > 0, c.target_asked) << c.label;
    }
}

TEST(media_codec, caller_cap_refuses_before_allocating) {
    const auto png = fixtures::png(100, 100, PNG_FORMAT_RGB, gradient());
    decoded small, enough;
    // 100 x 100 is 10000 pixels: a limit of 9999 is refused before any buffer is asked for, while
    // 10000 passes, so the limit includes its own value.
    decode(image_format::png, png, 16, small, 9999);
    decode(image_format::png, png, 16, enough, 10000);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.asked, 0);
    EXPECT_TRUE(enough.ok);
}

// A saved GIF has 256 colours for a picture of thousands: small areas of a colour of their own (a tool bar's
// white icons and dark buttons beside the globe's many shades) keep that colour.
TEST(media_codec, a_saved_gif_keeps_the_colours_of_small_areas_beside_many_shades) {
    media::pixel_buffer picture;
    ASSERT_TRUE(picture.create(256, 192, 32));
    // Red follows x, green follows y and blue their mean, each moved to the high byte of 16 bits.
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            picture.set_pixel(x, y,
                              {static_cast<std::uint16_t>(x << 8), static_cast<std::uint16_t>(y << 8),
                               static_cast<std::uint16_t>(((x + y) / 2) << 8)});
    const struct {
        const char* what;
        media::pixel_rect at;
        int red, green, blue;
    } areas[] = {
        {"white", {8, 8, 20, 20}, 255, 255, 255},       {"dark grey", {20, 8, 40, 40}, 41, 41, 57},
        {"light grey", {40, 8, 48, 16}, 200, 200, 200}, {"blue", {8, 20, 20, 32}, 50, 100, 220},
        {"black", {200, 150, 240, 180}, 0, 0, 0},
    };
    // Multiplying by 257 turns an 8-bit value into 16 bits, for example 255 * 257 = 65535.
    for (const auto& a : areas)
        picture.fill(a.at,
                     {static_cast<std::uint16_t>(a.red * 257), static_cast<std::uint16_t>(a.green * 257),
                      static_cast<std::uint16_t>(a.blue * 257)});
    decoded d;
    ASSERT_TRUE(saved_as_gif(picture, d));
    for (const auto& a : areas) {
        SCOPED_TRACE(a.what);
        // The pixel one step inside each area's top left corner.
        const media::rgb_color c = d.buffer.get_pixel(a.at.left + 1, a.at.top + 1);
        EXPECT_NEAR(c.red >> 8, a.red, 8);
        EXPECT_NEAR(c.green >> 8, a.green, 8);
        EXPECT_NEAR(c.blue >> 8, a.blue, 8);
    }
    long gap = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const media::rgb_color was = picture.get_pixel(x, y), now = d.buffer.get_pixel(x, y);
            gap += std::abs((was.red >> 8) - (now.red >> 8)) + std::abs((was.green >> 8) - (now.green >> 8)) +
                   std::abs((was.blue >> 8) - (now.blue >> 8));
        }
    // The sum runs over 3 channels of 256 x 192 pixels, so this bound is a mean gap of 8 per
    // channel.
    EXPECT_LT(gap, 8L * 3 * 256 * 192) << "the shades keep a mean gap under 8/255";
}

// A picture of no more than 256 colours is saved as a GIF without a change.
TEST(media_codec, a_saved_gif_of_few_colours_keeps_every_pixel) {
    media::pixel_buffer picture;
    ASSERT_TRUE(picture.create(20, 10, 32));
    auto colour_at = [](int x, int y) {
        // i runs from 0 to 199. For example i = 33 (x 13, y 1) gives red 8, green 40 and blue 222.
        const int i = y * 20 + x;  // 200 colours, one per pixel
        return media::rgb_color{static_cast<std::uint16_t>((i % 32) * 8 * 257),
                                static_cast<std::uint16_t>((i / 32) * 40 * 257),
                                static_cast<std::uint16_t>(255 * 257 - i * 257)};
    };
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            picture.set_pixel(x, y, colour_at(x, y));
    decoded d;
    ASSERT_TRUE(saved_as_gif(picture, d));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const media::rgb_color want = colour_at(x, y), got = d.buffer.get_pixel(x, y);
            // The high bytes must match exactly, since 200 colours fit the GIF's 256 without any
            // change.
            EXPECT_EQ(std::tuple(got.red >> 8, got.green >> 8, got.blue >> 8),
                      std::tuple(want.red >> 8, want.green >> 8, want.blue >> 8))
                << x << "," << y;
        }
}

TEST(media_codec, gif_frames_are_composed_with_delays_transparency_and_disposal) {
    // Index 0 is black, 1 red, 2 green, 3 blue.
    const std::vector<std::uint8_t> colors{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<fixtures::gif_frame_spec> frames{
        {0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 10},
        // Index 0 is transparent here, so the red first frame shows through on the left.
        {0, 0, 4, 2, {0, 0, 2, 2, 0, 0, 2, 2}, 20, 0, DISPOSE_BACKGROUND},
        {2, 1, 1, 1, {3}, 30},
    };
    const auto data = fixtures::gif(4, 2, colors, frames);
    std::vector<media::gif_frame> out;
    ASSERT_TRUE(media::decode_gif_frames(data.data(), data.size(), media::default_max_pixels, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].delay_centiseconds, 10);
    EXPECT_EQ(out[2].delay_centiseconds, 30);
    auto argb = [&](int frame, int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, out[static_cast<std::size_t>(frame)].pixels->row(y) + 4 * x, 4);
        return v;
    };
    // The first frame is red all over.
    EXPECT_EQ(argb(0, 3, 1), 0xFFFF0000u);
    EXPECT_EQ(argb(1, 0, 0), 0xFFFF0000u);
    // The right half of the second frame is drawn green.
    EXPECT_EQ(argb(1, 3, 0), 0xFF00FF00u);
    // The second frame's area was cleared to transparent before the third was drawn.
    EXPECT_EQ(argb(2, 0, 0), 0u);
    // The third frame only draws one blue pixel at (2, 1).
    EXPECT_EQ(argb(2, 2, 1), 0xFF0000FFu);
}

TEST(media_codec, gif_with_a_damaged_frame_fails_and_keeps_the_frames_before_it) {
    const std::vector<std::uint8_t> colors{0, 0, 0, 255, 255, 255};
    // Index 1 is white and index 0 black, so the first frame is all white.
    std::vector<fixtures::gif_frame_spec> frames{{0, 0, 8, 8, std::vector<std::uint8_t>(64, 1), 5},
                                                 {0, 0, 8, 8, std::vector<std::uint8_t>(64, 0), 5}};
    auto data = fixtures::gif(8, 8, colors, frames);
    const auto whole = data.size();
    // Cutting 12 bytes from the end damages the second frame but leaves the first whole.
    data = fixtures::truncated(data, whole - 12);
    std::vector<media::gif_frame> out;
    EXPECT_FALSE(media::decode_gif_frames(data.data(), data.size(), media::default_max_pixels, out));
    // The frames decoded before the damage stay in out although the call fails.
    EXPECT_EQ(out.size(), 1u);
    decoded first;
    // Decoding as one picture gives the first frame, which is whole.
    decode(image_format::gif, data, 0, first);
    EXPECT_TRUE(first.ok) << "the first picture is whole";
    EXPECT_EQ(first.buffer.get_pixel(0, 0), (media::rgb_color{0xFFFF, 0xFFFF, 0xFFFF}));
}

// A picture that does not fit on the disk is no file at all, and the caller learns that the disk is full.
TEST(media_codec, a_picture_the_disk_has_no_room_for_leaves_no_file_and_says_why) {
    media::pixel_buffer picture;
    ASSERT_TRUE(picture.create(300, 300, 32));
    unsigned seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            // A linear congruential step gives noise, so the 300 x 300 x 4 = 360000 bytes of
            // pixels cannot pack into a 64 KiB file system.
            seed = seed * 1103515245 + 12345;  // noise, which no format packs small
            picture.set_pixel(x, y,
                              {static_cast<std::uint16_t>(seed >> 16), static_cast<std::uint16_t>(seed),
                               static_cast<std::uint16_t>(seed >> 8)});
        }
    test_support::temp_tree tree;
    const std::string folder = tree.make_folder("full");
    // The small file system is mounted and written in a child process; the child returns its
    // faults as text.
    const std::string seen = test_support::run_in_child(
        [&] { return test_support::mount_small_file_system(folder, "64k"); },
        [&] {
            std::string faults;
            for (const char* name : {"shot.png", "shot.tif", "shot.gif", "shot.jpg"}) {
                const std::string path = folder + "/" + name;
                int error = 0;
                if (media::export_image(picture, path, &error)) faults += std::string(name) + " written; ";
                // Every format must fail with ENOSPC and leave no file behind at its path.
                if (error != ENOSPC) faults += std::string(name) + ": " + std::strerror(error) + "; ";
                if (std::filesystem::exists(path)) faults += std::string(name) + " left behind; ";
            }
            return faults;
        });
    // A result that starts with "skip:" skips the test rather than failing it.
    if (seen.rfind("skip:", 0) == 0) GTEST_SKIP() << seen;
    EXPECT_EQ(seen, "");
}
