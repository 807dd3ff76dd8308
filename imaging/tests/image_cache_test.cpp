/*
 * Exercises the image cache layer: extension rules for file names, 16-bit colour packing, and
 * frame lists that clamp indices and pick frames by time. It also covers frames built from
 * offscreen images or encoded bytes, the JPEG, GIF and frame-archive loaders with their damaged
 * input, the URL-keyed cache, and description-only probing. Fixtures build real PNG, JPEG, GIF and
 * tar bytes in memory. The helpers turn those bytes into strings for the stream loaders or into
 * media handles for the frame constructors.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "imaging/color16.h"
#include "imaging/image_cache.h"
#include "imaging/tests/tar_fixture.h"
#include "platform/tests/media_fixtures.h"

namespace {

std::string text(const fixtures::bytes& b) {
    return std::string(b.begin(), b.end());
}

// Copies the bytes into a media handle of the same size, since sprite_image and
// read_image_description take handles rather than byte vectors.
media_handle handle_of(const fixtures::bytes& b) {
    media_handle h(b.size());
    std::memcpy(h.data(), b.data(), b.size());
    return h;
}

// Frame i is i+1 pixels wide, so a frame's width tells which index a lookup returned.
std::shared_ptr<frame_list> frames_of_size(int count) {
    auto list = std::make_shared<frame_list>();
    for (int i = 0; i < count; ++i) {
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({i + 1, 1}, 16, {});
        list->add(std::make_shared<sprite_image>(std::move(image)));
    }
    return list;
}

}  // namespace

TEST(image_cache, file_extension_of_names) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"icon.GIF", "GIF"},
                 {"a.b.png", "png"},
                 {"tile.jpg.bz2", "jpg"},
                 {"x.tar.bz2", "tar"},
                 {"x.bz2", ""},
                 {"noext", ""},
                 {"", ""}};
    // A trailing .bz2 is dropped before the extension is taken, so "tile.jpg.bz2" gives "jpg" and
    // "x.bz2" gives nothing; letter case is kept as written.
    for (const auto& c : cases)
        EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
}

TEST(image_cache, color16_packs_five_bits_a_channel_and_the_flag) {
    // Each channel keeps its top five bits: 255 becomes 31 in bits 10-14 (0x7C00), 128 becomes 16
    // in bits 5-9 (0x200), and together they give 0x7E00; the flag is bit 15.
    EXPECT_EQ(color16(255, 128, 0, false).value, 0x7E00);
    EXPECT_EQ(color16_white.value, 0xFFFF);
    EXPECT_EQ(color16(8, 16, 24, true).value, 0x8000 | 1 << 10 | 2 << 5 | 3);
}

TEST(image_cache, frame_lookup_clamps_and_follows_time) {
    const auto three = frames_of_size(3);
    // Indices clamp to the ends: 7 returns the last frame (3 wide) and -1 the first.
    EXPECT_EQ(three->frame(7)->size(), point(3, 1));
    EXPECT_EQ(three->frame(-1)->size(), point(1, 1));
    EXPECT_EQ(frame_list().frame(0), nullptr);
    auto four = frames_of_size(4);
    EXPECT_EQ(four->frame_at_time(125), 0);
    four->set_period(25);
    EXPECT_EQ(four->frame_at_time(125), 1);
    // A zero period is refused and the previous one stays.
    four->set_period(0);
    EXPECT_EQ(four->period(), 25) << "a period of 0 would divide by zero";
}

TEST(image_cache, frames_from_offscreens_and_from_unknown_bytes) {
    auto image = std::make_unique<offscreen_image>();
    image->create_blank({4, 3}, 16, {});
    std::uint8_t* pixels = image->pixels();
    sprite_image from_image(std::move(image));
    // A frame made from an offscreen image holds pixels, not encoded data, so it reports no data
    // size, its address is the image's own pixel buffer, and converting it back yields an empty
    // offscreen.
    EXPECT_EQ(from_image.data_size(), 0u);
    EXPECT_EQ(from_image.data_address(), pixels);
    EXPECT_EQ(from_image.size(), point(4, 3));
    EXPECT_TRUE(from_image.to_offscreen(16)->empty());

    const auto junk = handle_of(fixtures::bytes(64, 7));
    // Bytes that do not decode as the named format give a frame with zero size and no data,
    // description or pixels, not an error.
    sprite_image unknown(junk, "png");
    EXPECT_EQ(unknown.size(), point(0, 0));
    EXPECT_TRUE(unknown.data().is_null());
    EXPECT_TRUE(unknown.description().is_null());
    EXPECT_EQ(unknown.pixels(), nullptr);
}

TEST(image_cache, encoded_frames_describe_and_decode) {
    const auto png = fixtures::png(6, 4, PNG_FORMAT_RGB, fixtures::solid(255, 0, 0));
    sprite_image frame(handle_of(png), "png");
    ASSERT_EQ(frame.size(), point(6, 4));
    EXPECT_EQ(frame.data_size(), png.size());
    auto own = frame.to_offscreen(0);
    EXPECT_EQ(own->depth(), 24);
    auto sixteen = frame.to_offscreen(16);
    EXPECT_EQ(sixteen->depth(), 16);
    image_description d;
    ASSERT_TRUE(read_description(frame.description(), d));
    // Converting to 16 bits rewrites the stored description, so later readers see depth 16 rather
    // than the PNG's own 24.
    EXPECT_EQ(d.depth, 16) << "a given depth becomes the frame's own";
    ASSERT_NE(frame.pixels(), nullptr);
    EXPECT_EQ(frame.pixels()->get_pixel(2, 2), (rgb_color{0xFFFF, 0, 0}));
}

TEST(image_cache, jpeg_image_is_one_frame) {
    std::istringstream in(text(fixtures::jpeg(10, 7, 3, fixtures::solid(1, 2, 3))));
    const auto list = load_jpeg_image(in);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->period(), 10);
    EXPECT_EQ(list->frame(0)->size(), point(10, 7));
}

TEST(image_cache, gif_image_gives_every_frame_and_its_period) {
    const std::vector<std::uint8_t> colors{0, 0, 0, 255, 255, 255};
    std::vector<fixtures::gif_frame_spec> frames{{0, 0, 3, 2, std::vector<std::uint8_t>(6, 1), 50},
                                                 {0, 0, 3, 2, std::vector<std::uint8_t>(6, 0), 50},
                                                 {0, 0, 3, 2, std::vector<std::uint8_t>(6, 1), 50}};
    const auto data = fixtures::gif(3, 2, colors, frames);
    std::istringstream whole(text(data));
    const auto list = load_gif_image(whole);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->period(), 30);
    EXPECT_EQ(list->frame(1)->size(), point(3, 2));
    auto second = list->frame(1)->to_offscreen(16);
    // Pixels read as big-endian 16-bit values: the black second frame is 0, and the white first
    // frame is 0x7FFF, with all three five-bit channels full and the flag clear.
    EXPECT_EQ(media::load_be16(second->pixels()), 0);
    auto first = list->frame(0)->to_offscreen(16);
    EXPECT_EQ(media::load_be16(first->pixels()), 0x7FFF);

    std::istringstream damaged(text(fixtures::truncated(data, data.size() - 8)));
    // Cutting the last 8 bytes loses the third frame but keeps the two complete ones.
    EXPECT_EQ(load_gif_image(damaged)->count(), 2);
    std::istringstream junk("not a gif at all");
    EXPECT_EQ(load_gif_image(junk)->count(), 0);
}

TEST(image_cache, frame_tar_keeps_archive_order_and_frame_time) {
    const auto a = fixtures::png(2, 1, PNG_FORMAT_RGB, fixtures::solid(1, 1, 1));
    const auto b = fixtures::png(5, 1, PNG_FORMAT_RGB, fixtures::solid(1, 1, 1));
    std::istringstream in(fixtures::tar(
        {{"a.png", text(a)}, {"frame_time_20.txt", "x"}, {"empty.png", ""}, {"b.PNG", text(b)}}));
    const auto list = load_frames_tar(in);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->period(), 20);
    EXPECT_EQ(list->frame(0)->size(), point(2, 1));
    EXPECT_EQ(list->frame(1)->size(), point(5, 1));
}

TEST(image_cache, bad_frame_tars_are_refused) {
    const auto a = text(fixtures::png(2, 1, PNG_FORMAT_RGB, fixtures::solid(1, 1, 1)));
    const struct {
        const char* label;
        std::string archive;
    } cases[] = {
        {"letters for the time", fixtures::tar({{"a.png", a}, {"frame_time_ab.txt", ""}})},
        {"zero time", fixtures::tar({{"a.png", a}, {"frame_time_0.txt", ""}})},
        {"name too short", fixtures::tar({{"frame_time_", ""}})},
        {"truncated archive", fixtures::tar({{"a.png", a}}).substr(0, 530)},
    };
    // Each archive must give null: a non-numeric or zero frame time, a member named "frame_time_"
    // with no number, or an archive cut 18 bytes into the first member's data after its 512-byte
    // header.
    for (const auto& c : cases) {
        std::istringstream in(c.archive);
        EXPECT_EQ(load_frames_tar(in), nullptr) << c.label;
    }
}

TEST(image_cache, insert_keeps_the_first_list_until_cleared) {
    const auto first = frames_of_size(1), second = frames_of_size(2);
    image_cache_insert("u", first);
    image_cache_insert("u", second);
    // Inserting under a key that is already present keeps the list stored first.
    EXPECT_EQ(image_cache_lookup("u"), first);
    image_cache_clear();
    EXPECT_EQ(image_cache_lookup("u"), nullptr);
}

TEST(image_cache, describe_only_reads_size_and_depth) {
    const auto jpg = handle_of(fixtures::jpeg(33, 12, 1, fixtures::solid(0, 0, 0)));
    media_handle out;
    ASSERT_TRUE(read_image_description(jpg, "jpg", out));
    image_description d;
    ASSERT_TRUE(read_description(out, d));
    EXPECT_EQ(d.codec, four_cc("jpeg"));
    EXPECT_EQ(d.width, 33);
    EXPECT_EQ(d.height, 12);
    EXPECT_EQ(d.depth, 8);
    // The same JPEG bytes named as PNG fail, so the given type picks the decoder.
    EXPECT_FALSE(read_image_description(jpg, "png", out));
    EXPECT_EQ(importer_type_for_codec(four_cc("gif ")), four_cc("GIFf"));
    EXPECT_EQ(importer_type_for_codec(four_cc("bmp ")), four_cc("raw "));
    EXPECT_EQ(image_type_for_file("TIFF"), four_cc("TIFF"));
    // An empty file type falls back to JPEG.
    EXPECT_EQ(image_type_for_file(""), four_cc("JPEG"));
}
