// The compositor's quick path for moved and scaled pictures over a 16-bit layer must choose and write
// exactly the pixels of the general per-pixel path, which a 32-bit layer still takes; and the kept draw
// order must follow every change of layer, insertion and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/sprite_scene.h"

namespace {

using media::pixel_buffer;
using media::rgb_color;

// Full green on the 16-bit channel scale; it is the key colour passed to set_mode.
const rgb_color key_green{0, 0xFFFF, 0};

// A picture of the depth with a different colour in most pixels, some of them the green key and, at depth
// 32, some left transparent.
void make_picture(pixel_buffer& p, int depth) {
    // A 7 by 5 picture; at depth 8 its 256-entry colour table has entry 3 set to the key, so
    // pixels with index 3 are keyed.
    ASSERT_TRUE(p.create(7, 5, depth));
    if (depth == 8) {
        auto& table = p.color_table();
        table.resize(256);
        for (int i = 0; i < 256; ++i)
            table[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(i * 257),
                                                  static_cast<std::uint16_t>((255 - i) * 251),
                                                  static_cast<std::uint16_t>(i * 97 % 65536)};
        table[3] = key_green;
    }
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const int i = y * p.width() + x;
            if (depth == 8) {
                // Every fifth pixel from index 3 is the key; the rest take i*7 cut to 8 bits.
                p.row(y)[x] = static_cast<std::uint8_t>(i % 5 == 3 ? 3 : i * 7);
                continue;
            }
            rgb_color c{static_cast<std::uint16_t>(i * 1871 % 65536),
                        static_cast<std::uint16_t>(i * 4093 % 65536),
                        static_cast<std::uint16_t>(65535 - i * 997)};
            if (i % 5 == 3) c = key_green;
            p.set_pixel(x, y, c);
            // Byte 3 of a 4-byte pixel is zeroed for every seventh index from 2; this leaves those
            // pixels transparent.
            if (depth == 32 && i % 7 == 2) p.row(y)[4 * x + 3] = 0;
        }
}

struct placement {
    const char* what;
    double scale, dx, dy;
};

// Draws the picture into a fresh layer of the depth, over a striped background of the same depth.
void compose(pixel_buffer& layer, const pixel_buffer& picture, int depth, const placement& at,
             std::int32_t mode, const media::pixel_rect* redraw) {
    // A 24 by 18 layer over one-row stripes whose red rises by 3000 per row, so each row's
    // background packs to a known word.
    ASSERT_TRUE(layer.create(24, 18, depth));
    pixel_buffer background;
    ASSERT_TRUE(background.create(24, 18, depth));
    for (int y = 0; y < 18; ++y)
        background.fill({0, y, 24, y + 1}, {static_cast<std::uint16_t>(y * 3000), 0x4000, 0x8000});
    media::sprite_scene scene(nullptr, &layer, &background);
    media::affine_matrix m;
    // Scales about the picture's centre (3.5, 2.5), then moves it by dx and dy.
    m.scale(at.scale, at.scale, picture.width() / 2.0, picture.height() / 2.0);
    m.translate(at.dx, at.dy);
    media::sprite_node* node = scene.add(&picture, m, true, 10);
    scene.set_mode(node, mode, key_green);
    // idle draws the pending changes; the layer is read only after it.
    scene.idle();
    if (redraw) {
        // A partial redraw starts its rows at another column.
        layer.fill(*redraw, {0xFFFF, 0, 0xFFFF});
        scene.invalidate(*redraw);
        scene.idle();
    }
}

std::uint16_t word_at(const pixel_buffer& b, int x, int y) {
    // A 16-bit layer stores each pixel as two big-endian bytes.
    return media::load_be16(b.row(y) + 2 * x);
}

// The 16-bit word a 32-bit layer's pixel stands for.
std::uint16_t as_555(const pixel_buffer& b, int x, int y) {
    return media::pack_555(b.get_pixel(x, y));
}

TEST(sprite_scene, moved_and_scaled_pictures_draw_the_pixels_of_the_general_path) {
    const placement placements[] = {
        {"moved by whole pixels", 1.0, 3, 2},
        {"moved by parts of a pixel", 1.0, 4.5, 3.25},
        {"doubled", 2.0, 6, 5},
        {"halved", 0.5, 2, 1},
        {"a third larger", 1.3333, 8.2, 6.7},
        {"partly outside the layer", 3.0, -6, 9},
        {"shrunk by a fixed fraction", 0.7, 18.6, 14.1},
    };
    const std::int32_t modes[] = {media::mode_copy, media::mode_transparent, media::mode_inverted_copy};
    const media::pixel_rect redraw{5, 4, 13, 11};
    int drawn = 0;
    // 4 depths, 7 placements, 3 modes and 2 clip choices give 168 compositions, each compared
    // pixel by pixel.
    for (int depth : {8, 16, 24, 32})
        for (const placement& at : placements)
            for (std::int32_t mode : modes)
                for (const media::pixel_rect* clip :
                     {static_cast<const media::pixel_rect*>(nullptr), &redraw}) {
                    const std::string what = std::string(at.what) + ", depth " + std::to_string(depth) +
                                             ", mode " + std::to_string(mode) + (clip ? ", partial" : "");
                    pixel_buffer picture, quick, general;
                    make_picture(picture, depth);
                    // The same picture is drawn onto a 16-bit layer, which takes the quick path,
                    // and a 32-bit layer, which takes the general path.
                    compose(quick, picture, 16, at, mode, clip);
                    compose(general, picture, 32, at, mode, clip);
                    for (int y = 0; y < 18; ++y)
                        for (int x = 0; x < 24; ++x) {
                            ASSERT_EQ(word_at(quick, x, y), as_555(general, x, y))
                                << what << " at " << x << ", " << y;
                            // Counts the pixels that differ from the stripe, so the comparison
                            // cannot pass on layers the picture never reached; 2000 is a small
                            // share of 168 × 432 pixels.
                            drawn += as_555(general, x, y) !=
                                     media::pack_555(
                                         rgb_color{static_cast<std::uint16_t>(y * 3000), 0x4000, 0x8000});
                        }
                }
    EXPECT_GT(drawn, 2000) << "the pictures covered much of the layers";
}

TEST(sprite_scene, keyed_and_transparent_pixels_leave_the_background_and_inversion_flips_each_channel) {
    pixel_buffer picture, layer, background;
    ASSERT_TRUE(picture.create(3, 1, 16));
    media::store_be16(picture.row(0), 0x8000 | 0x7C00);  // red with the flag bit set
    media::store_be16(picture.row(0) + 2, media::pack_555(key_green));
    // One in each of the three 5-bit channels.
    media::store_be16(picture.row(0) + 4, 0x0421);
    ASSERT_TRUE(layer.create(4, 2, 16));
    ASSERT_TRUE(background.create(4, 2, 16));
    // Blue only, which packs to 0x001F.
    background.fill(background.bounds(), {0, 0, 0xFFFF});
    media::sprite_scene scene(nullptr, &layer, &background);
    media::affine_matrix m;
    // Moved to (1, 1), so columns 1 to 3 of row 1 hold the picture and column 0 shows the
    // background.
    m.translate(1, 1);
    media::sprite_node* node = scene.add(&picture, m, true, 1);
    scene.set_mode(node, media::mode_transparent, key_green);
    scene.idle();
    EXPECT_EQ(word_at(layer, 0, 1), 0x001F) << "outside the picture";
    EXPECT_EQ(word_at(layer, 1, 1), 0x7C00) << "the flag bit is never written";
    EXPECT_EQ(word_at(layer, 2, 1), 0x001F) << "the key colour lets the background through";
    EXPECT_EQ(word_at(layer, 3, 1), 0x0421);
    scene.set_mode(node, media::mode_inverted_copy, key_green);
    scene.idle();
    // Inversion takes each 5-bit channel from 31: 0x7C00 gives 0x03FF, the key's 0x03E0 gives
    // 0x7C1F, and 0x0421 gives 0x7BDE.
    EXPECT_EQ(word_at(layer, 1, 1), 0x03FF);
    EXPECT_EQ(word_at(layer, 2, 1), 0x7C1F) << "no key when inverted";
    EXPECT_EQ(word_at(layer, 3, 1), 0x7BDE);
}

TEST(sprite_scene, the_draw_order_follows_layer_changes_insertions_and_removals) {
    pixel_buffer layer;
    ASSERT_TRUE(layer.create(10, 10, 16));
    // No background is given, so the layer keeps whatever the pictures leave.
    media::sprite_scene scene(nullptr, &layer, nullptr);
    const rgb_color colours[] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0}};
    pixel_buffer pictures[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pictures[i].create(4, 4, 16));
        pictures[i].fill(pictures[i].bounds(), colours[i]);
    }
    media::affine_matrix at;
    at.translate(3, 3);
    // a and b share layer 5 and c is on layer 3; all three cover (4, 4), since each 4 by 4 picture
    // spans 3 to 6.
    media::sprite_node* a = scene.add(&pictures[0], at, true, 5);
    media::sprite_node* b = scene.add(&pictures[1], at, true, 5);
    media::sprite_node* c = scene.add(&pictures[2], at, true, 3);
    // Draws the scene, then returns the node hit at (4, 4) and the colour drawn there.
    auto front = [&]() -> std::pair<media::sprite_node*, rgb_color> {
        scene.idle();
        return {scene.hit_test(4, 4), layer.get_pixel(4, 4)};
    };
    struct step {
        const char* what;
        std::function<void()> change;
        media::sprite_node* expected;
        rgb_color colour;
    };
    media::sprite_node* d = nullptr;
    // A lower layer number is in front. Within one layer, the node placed there last is in front.
    // A hidden node is neither drawn nor hit. A null expected node stands for d, which exists only
    // once its step has run.
    const step steps[] = {
        {"the lower layer is in front", [] {}, c, colours[2]},
        {"sent behind", [&] { scene.set_layer(c, 7); }, b, colours[1]},
        {"the later of one layer is in front", [&] { scene.set_layer(c, 5); }, c, colours[2]},
        {"hidden", [&] { scene.set_visible(c, false); }, b, colours[1]},
        {"removed", [&] { scene.remove(b); }, a, colours[0]},
        {"added to the same layer", [&] { d = scene.add(&pictures[3], at, true, 5); }, nullptr, colours[3]},
        {"the first one removed", [&] { scene.remove(a); }, nullptr, colours[3]},
        {"shown again, added before the other", [&] { scene.set_visible(c, true); }, nullptr, colours[3]},
        {"brought forward", [&] { scene.set_layer(c, 4); }, c, colours[2]},
    };
    for (const step& s : steps) {
        s.change();
        const auto [node, colour] = front();
        EXPECT_EQ(node, s.expected ? s.expected : d) << s.what;
        EXPECT_EQ(colour, s.colour) << s.what;
    }
    scene.remove(c);
    scene.remove(d);
    // With every node removed, the scene is empty and the hit test finds nothing.
    EXPECT_EQ(scene.count(), 0u);
    EXPECT_EQ(front().first, nullptr);
}

}  // namespace
