/*
 * Checks offscreen_image: blank buffers of a size, depth and colour, decoding PNG, JPEG and GIF
 * bytes or streams at a chosen depth, buffer reuse when a decode keeps the size, failed decodes
 * that leave the earlier picture, and copies between images. Pixels are read as big-endian 16-bit
 * words at row_bytes() times y plus 2 times x, because rows may be padded beyond width times 2.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "imaging/offscreen_image.h"
#include "platform/tests/media_fixtures.h"

namespace {

fixtures::pixel_fn stripes() {
    return [](int x, int y, std::uint8_t* o) {
        o[0] = static_cast<std::uint8_t>(x), o[1] = static_cast<std::uint8_t>(y * 2), o[2] = 0x80, o[3] = 255;
    };
}

// Turns the encoded bytes into a string so an istringstream can feed load_stream with the same
// data load_bytes gets.
std::string as_text(const fixtures::bytes& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(offscreen_image, create_blank_erases_and_reports_its_fields) {
    offscreen_image image;
    // Full red at depth 16 is the word 0x7C00; row_bytes() only has to be at least 5 pixels of 2
    // bytes.
    image.create_blank({5, 3}, 16, {0xFFFF, 0, 0});
    EXPECT_EQ(image.size(), point(5, 3));
    EXPECT_EQ(image.depth(), 16);
    EXPECT_GE(image.row_bytes(), 10);
    ASSERT_NE(image.pixels(), nullptr);
    // Offset row_bytes() * 2 + 8 is pixel (4, 2), the last column of the third row.
    EXPECT_EQ(media::load_be16(image.pixels() + image.row_bytes() * 2 + 8), 0x7C00);
    // After release() the size goes back to (0, 0) and pixels() returns null.
    image.release();
    EXPECT_EQ(image.size(), point(0, 0));
    EXPECT_EQ(image.pixels(), nullptr);
}

TEST(offscreen_image, create_blank_failure_throws_and_keeps_the_asked_size) {
    offscreen_image image;
    // A zero width and an unsupported depth of 12 both throw.
    EXPECT_THROW(image.create_blank({0, 10}, 16, {}), std::runtime_error);
    EXPECT_THROW(image.create_blank({10, 10}, 12, {}), std::runtime_error);
    // The failed call still records the size it was asked for, though no buffer exists.
    EXPECT_EQ(image.size(), point(10, 10));
    EXPECT_EQ(image.pixels(), nullptr);
}

TEST(offscreen_image, same_size_decode_reuses_the_buffer_and_another_size_recreates_it) {
    const auto png = fixtures::png(200, 100, PNG_FORMAT_RGB, stripes());
    const auto other = fixtures::png(120, 100, PNG_FORMAT_RGB, stripes());
    offscreen_image image;
    ASSERT_TRUE(image.load_bytes(png.data(), png.size(), "png", 16));
    // Kept so later decodes of the same 200 x 100 picture can be checked to write into this buffer
    // again.
    std::uint8_t* first = image.pixels();
    ASSERT_TRUE(image.load_bytes(png.data(), png.size(), "png", 16));
    EXPECT_EQ(image.pixels(), first);
    std::istringstream in(as_text(png));
    // A stream decode with a depth of 16 reuses the buffer as well.
    ASSERT_TRUE(image.load_stream(in, "png", 16));
    EXPECT_EQ(image.pixels(), first);
    ASSERT_TRUE(image.load_bytes(other.data(), other.size(), "png", 16));
    EXPECT_EQ(image.size(), point(120, 100));
    EXPECT_NE(image.pixels(), first) << "another size gets a buffer of its own";
    EXPECT_NE(image.pixels(), nullptr);
    // Pixel (7, 3) of the 120 x 100 picture holds the stripes value packed as 5-5-5.
    EXPECT_EQ(media::load_be16(image.pixels() + image.row_bytes() * 3 + 2 * 7), media::pack_555(7, 6, 0x80));
}

// With depth 0 each stream decode builds a new pixmap and keeps the source's 24-bit depth.
TEST(offscreen_image, stream_decode_without_depth_never_reuses) {
    const auto png = fixtures::png(20, 10, PNG_FORMAT_RGB, stripes());
    offscreen_image image;
    std::istringstream a(as_text(png)), b(as_text(png));
    ASSERT_TRUE(image.load_stream(a, "png", 0));
    const auto* world = image.pixmap();
    ASSERT_TRUE(image.load_stream(b, "png", 0));
    EXPECT_NE(image.pixmap(), world);
    EXPECT_EQ(image.depth(), 24);
}

// Each case gives the depth a depth-0 decode keeps: 8 for grey, 32 for RGBA PNG, 24 for colour
// JPEG; format names match without regard to case ("PNG", "jpeg").
TEST(offscreen_image, depth_16_whatever_the_source_and_depth_0_keeps_its_own) {
    const struct {
        const char* label;
        fixtures::bytes data;
        const char* format;
        int own_depth;
    } cases[] = {
        {"grey png", fixtures::png(4, 4, PNG_FORMAT_GRAY, stripes()), "png", 8},
        {"rgba png", fixtures::png(4, 4, PNG_FORMAT_RGBA, stripes()), "PNG", 32},
        {"jpeg", fixtures::jpeg(8, 8, 3, stripes()), "jpg", 24},
        {"grey jpeg", fixtures::jpeg(8, 8, 1, stripes()), "jpeg", 8},
    };
    for (const auto& c : cases) {
        // Two fresh images per case, so the depth-16 and depth-0 decodes share no buffer.
        offscreen_image sixteen, own;
        ASSERT_TRUE(sixteen.load_bytes(c.data.data(), c.data.size(), c.format, 16)) << c.label;
        ASSERT_TRUE(own.load_bytes(c.data.data(), c.data.size(), c.format, 0)) << c.label;
        EXPECT_EQ(sixteen.depth(), 16) << c.label;
        EXPECT_EQ(own.depth(), c.own_depth) << c.label;
    }
}

// PNG bytes decode only under "png" in either case; JPEG bytes decode under "bmp" and "", so any
// name other than png goes to the JPEG decoder, which then rejects PNG bytes.
TEST(offscreen_image, format_name_picks_the_decoder_and_unknown_names_pick_jpeg) {
    const auto png = fixtures::png(3, 2, PNG_FORMAT_RGB, stripes());
    const auto jpg = fixtures::jpeg(3, 2, 3, stripes());
    const struct {
        const fixtures::bytes* data;
        const char* format;
        bool ok;
    } cases[] = {{&png, "PNG", true}, {&png, "png", true}, {&png, "jpg", false}, {&png, "bmp", false},
                 {&jpg, "bmp", true}, {&jpg, "", true},    {&jpg, "png", false}};
    for (const auto& c : cases) {
        offscreen_image image;
        EXPECT_EQ(image.load_bytes(c.data->data(), c.data->size(), c.format, 16), c.ok) << c.format;
    }
}

TEST(offscreen_image, malformed_input_fails_and_leaves_the_previous_image_intact) {
    const auto good = fixtures::png(16, 16, PNG_FORMAT_RGB, stripes());
    const auto jpg = fixtures::jpeg(16, 16, 3, stripes());
    const auto gif = fixtures::gif(16, 16, {0, 0, 0, 255, 255, 255},
                                   {{0, 0, 16, 16, std::vector<std::uint8_t>(256, 1), 10}});
    const struct {
        const char* label;
        fixtures::bytes data;
        const char* format;
    } cases[] = {
        {"truncated jpeg of the same size", fixtures::truncated(jpg, jpg.size() * 2 / 3), "jpg"},
        {"png claiming 10^6 x 10^6", fixtures::png_claiming(1000000, 1000000), "png"},
        {"garbage", fixtures::bytes(100, 0x42), "gif"},
        {"gif cut inside its frame", fixtures::truncated(gif, gif.size() - 6), "gif"},
    };
    // Each case first decodes a good 16 x 16 PNG, then feeds the bad input to the same image.
    for (const auto& c : cases) {
        offscreen_image image;
        ASSERT_TRUE(image.load_bytes(good.data(), good.size(), "png", 16));
        // Snapshot of all 16 rows, padding included, to compare byte for byte after the failure.
        const std::vector<std::uint8_t> before(image.pixels(), image.pixels() + image.row_bytes() * 16);
        std::uint8_t* address = image.pixels();
        EXPECT_FALSE(image.load_bytes(c.data.data(), c.data.size(), c.format, 16)) << c.label;
        // The failed decode must keep the same buffer address, the 16 x 16 size and every byte.
        EXPECT_EQ(image.pixels(), address) << c.label;
        EXPECT_EQ(image.size(), point(16, 16)) << c.label;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), image.pixels())) << c.label;
    }
}

TEST(offscreen_image, copy_from_and_copy_into) {
    offscreen_image red, canvas, copy;
    red.create_blank({2, 2}, 16, {0xFFFF, 0, 0});
    canvas.create_blank({4, 4}, 16, {0, 0, 0xFFFF});
    // Places the 2 x 2 red image at (1, 1) of the 4 x 4 blue canvas, covering pixels (1, 1) to (2,
    // 2).
    canvas.copy_into(red, {1, 1});
    copy.copy_from(canvas);
    ASSERT_EQ(copy.size(), point(4, 4));
    // copy_from gives the copy its own buffer instead of sharing the canvas's.
    EXPECT_NE(copy.pixels(), canvas.pixels());
    auto word = [&](int x, int y) { return media::load_be16(copy.pixels() + copy.row_bytes() * y + 2 * x); };
    // 0x001F is blue and 0x7C00 red at depth 16: the corners stay blue, the middle 2 x 2 is red.
    EXPECT_EQ(word(0, 0), 0x001F);
    EXPECT_EQ(word(1, 1), 0x7C00);
    EXPECT_EQ(word(2, 2), 0x7C00);
    EXPECT_EQ(word(3, 3), 0x001F);
}
