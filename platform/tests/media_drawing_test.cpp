/*
 * Exercises the drawing layer on real pixel buffers: lines, rectangles, rounded rectangles, copies
 * between depths, text measuring and blending, the sprite scene's change tracking, and text
 * probes. Most tests build a canvas, make its port current with scoped_port, call the free drawing
 * functions that act on that current port, and then read pixels back with painted or get_pixel.
 * Black stands for untouched everywhere, so every drawing colour differs from it. The 16-bit
 * checks read raw big-endian words, so the bit above the 15 colour bits must come out zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "platform/media/graphics_port.h"
#include "platform/media/sprite_scene.h"
#include "platform/media/text_drawing.h"
#include "platform/media/text_probe.h"

namespace {

using media::pixel_buffer;
using media::rgb_color;

const rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
const rgb_color black{0, 0, 0};

// Scans in row-major order and keeps every coordinate whose pixel differs from background.
// Returning a set lets tests compare against an expected point set regardless of drawing order.
std::set<std::pair<int, int>> painted(const pixel_buffer& b, const rgb_color& background) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.get_pixel(x, y) != background) out.insert({x, y});
    return out;
}

// The buffer is created and filled black in the constructor body, before any test draws through
// port. Depth defaults to 16.
struct canvas {
    pixel_buffer buffer;
    media::graphics_port port{&buffer};
    canvas(int w, int h, int depth = 16) {
        buffer.create(w, h, depth);
        buffer.fill(buffer.bounds(), black);
    }
};

}  // namespace

TEST(media_drawing, lines_follow_the_pen_and_are_clipped_to_the_buffer) {
    using points = std::set<std::pair<int, int>>;
    // The pen is square, so pen gives both its width and height. Expected holds every pixel that
    // should be painted on a fresh 6 x 5 canvas.
    const struct {
        const char* label;
        int x0, y0, x1, y1, pen;
        points expected;
    } cases[] = {
        {"horizontal", 1, 1, 4, 1, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"diagonal back", 3, 3, 0, 0, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow", 0, 0, 4, 2, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep", 0, 0, 1, 3, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"from far outside", -100000, 2, 100002, 2, 1, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"wholly outside", -5, -5, -1, -9, 1, {}},
        {"pen 2 hangs right and below", 1, 1, 2, 1, 2, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"pen partly inside", -1, -1, -1, -1, 2, {{0, 0}}},
    };
    for (const auto& c : cases) {
        // A fresh canvas for each case keeps earlier cases' pixels out of the comparison.
        canvas cv(6, 5);
        media::scoped_port use(&cv.port);
        media::set_fore_color(white);
        media::pen_size(c.pen, c.pen);
        media::move_to(c.x0, c.y0);
        media::line_to(c.x1, c.y1);
        EXPECT_EQ(painted(cv.buffer, black), c.expected) << c.label;
        // The pen ends at x1 even when nothing is drawn. For example, "wholly outside" leaves the
        // pen at -1.
        EXPECT_EQ(cv.port.pen_x_, c.x1) << c.label;
    }
}

TEST(media_drawing, rectangles_frames_and_rounded_rectangles) {
    canvas cv(20, 12);
    media::scoped_port use(&cv.port);
    media::set_fore_color(white);
    // The right and bottom edges are exclusive, so the frame is 6 wide and 4 tall. Its outline is
    // 2 * 6 + 2 * (4 - 2) = 16 pixels, and (4, 4) lies inside it.
    media::frame_rect({2, 2, 8, 6});
    EXPECT_EQ(painted(cv.buffer, black).size(), 16u);  // 6 x 4 outline
    EXPECT_EQ(cv.buffer.get_pixel(4, 4), black);
    // erase_rect fills with the back colour, so setting it to black brings the canvas back to its
    // untouched state.
    media::set_back_color(black);
    media::erase_rect(cv.buffer.bounds());
    media::paint_round_rect({0, 0, 20, 12}, 8, 8);
    EXPECT_EQ(cv.buffer.get_pixel(0, 0), black) << "corners are cut";
    EXPECT_EQ(cv.buffer.get_pixel(19, 11), black);
    EXPECT_EQ(cv.buffer.get_pixel(10, 0), white);
    EXPECT_EQ(cv.buffer.get_pixel(0, 6), white);
    const auto filled = painted(cv.buffer, black);
    // (x, y) maps to (19 - x, 11 - y), the point mirrored through the centre of the 20 x 12
    // buffer.
    for (const auto& [x, y] : filled)
        EXPECT_TRUE(filled.count({19 - x, 11 - y})) << "symmetric";
    media::erase_rect(cv.buffer.bounds());
    media::frame_round_rect({0, 0, 20, 12}, 8, 8);
    EXPECT_EQ(cv.buffer.get_pixel(10, 6), black) << "the inside stays";
    EXPECT_EQ(cv.buffer.get_pixel(10, 0), white);
    EXPECT_EQ(cv.buffer.get_pixel(0, 0), black);
}

TEST(media_drawing, drawing_writes_each_depth_and_keeps_the_16_bit_flag_clear) {
    for (int depth : {8, 16, 24, 32}) {
        canvas cv(3, 3, depth);
        media::scoped_port use(&cv.port);
        media::set_fore_color({0xFFFF, 0, 0});
        media::paint_rect({0, 0, 3, 3});
        if (depth == 16) {
            // row(1) + 2 is pixel (1, 1), since each pixel takes two bytes. Full red packs as 0x1F
            // << 10 = 0x7C00, with the top bit clear.
            EXPECT_EQ(media::load_be16(cv.buffer.row(1) + 2), 0x7C00);
        } else if (depth == 8) {
            EXPECT_EQ(cv.buffer.get_pixel(1, 1), (rgb_color{0x5555, 0x5555, 0x5555})) << "nearest grey";
        } else {
            EXPECT_EQ(cv.buffer.get_pixel(1, 1), (rgb_color{0xFFFF, 0, 0})) << depth;
        }
    }
}

TEST(media_drawing, scaled_copies_pick_the_nearest_pixel) {
    pixel_buffer src;
    src.create(2, 2, 24);
    src.set_pixel(0, 0, white);
    pixel_buffer dst;
    dst.create(4, 4, 16);
    // A 2 x 2 source scales into a 4 x 4 target, so each source pixel becomes a 2 x 2 block. Only
    // white (0, 0) shows, as the top-left block.
    media::copy_pixels(src, dst, src.bounds(), dst.bounds());
    EXPECT_EQ(painted(dst, black), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    pixel_buffer small;
    small.create(3, 3, 16);
    // The source and target rects are both 4 x 4, so there is no scaling, only a shift by -1.
    // small(0, 0) takes dst(1, 1), which is white, and small(1, 1) takes dst(2, 2), which is
    // black.
    media::copy_pixels(dst, small, {0, 0, 4, 4}, {-1, -1, 3, 3});
    EXPECT_EQ(small.get_pixel(0, 0), white);
    EXPECT_EQ(small.get_pixel(1, 1), black);
}

TEST(media_drawing, sixteen_bit_frames_copy_into_32_bits_as_each_pixel_converts) {
    // Every 15-bit colour once, 256 a row, with the unused top bit set on odd columns.
    pixel_buffer src;
    src.create(256, 128, 16);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            media::store_be16(src.row(y) + 2 * x, static_cast<std::uint16_t>((y * 256 + x) | (x & 1) << 15));
    struct row {
        media::pixel_rect from, to;
    };
    // Whole frame; shifted and cut by the target's edges on every side; part of the source only.
    for (const row& r :
         {row{{0, 0, 256, 128}, {0, 0, 256, 128}}, row{{0, 0, 256, 128}, {-3, -2, 253, 126}},
          row{{0, 0, 256, 128}, {5, 7, 261, 135}}, row{{10, 20, 60, 50}, {100, 40, 150, 70}}}) {
        SCOPED_TRACE(testing::Message() << r.to.left << "," << r.to.top);
        pixel_buffer dst;
        dst.create(256, 128, 32);
        // The target and the expected buffer share a fill colour, so pixels outside the copied
        // area must also come out equal.
        dst.fill(dst.bounds(), {0x1234, 0x5678, 0x9ABC});
        pixel_buffer expected;
        expected.create(256, 128, 32);
        expected.fill(expected.bounds(), {0x1234, 0x5678, 0x9ABC});
        // The expected buffer is built one pixel at a time through get_pixel and set_pixel. Target
        // points outside 256 x 128 are skipped, and the source point keeps the same offset within
        // its rect.
        for (int y = r.to.top; y < r.to.bottom; ++y)
            for (int x = r.to.left; x < r.to.right; ++x)
                if (x >= 0 && y >= 0 && x < 256 && y < 128)
                    expected.set_pixel(x, y,
                                       src.get_pixel(x - r.to.left + r.from.left, y - r.to.top + r.from.top));
        media::copy_pixels(src, dst, r.from, r.to);
        int differing = 0;
        for (int y = 0; y < 128; ++y)
            differing += std::memcmp(dst.row(y), expected.row(y), 256 * 4) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

TEST(media_drawing, text_is_measured_and_drawn_in_the_foreground_colour) {
    canvas cv(80, 30);
    media::scoped_port use(&cv.port);
    media::text_font(1);
    media::text_size(14);
    const media::font_metrics m = media::get_font_metrics();
    EXPECT_GT(m.ascent, 8);
    EXPECT_GT(m.descent, 1);
    EXPECT_LT(media::text_width("i"), media::text_width("W"));
    // Widths add, so nothing is gained or lost between adjacent characters.
    EXPECT_EQ(media::text_width("iW"), media::text_width("i") + media::text_width("W"));
    EXPECT_EQ(media::text_width(""), 0);
    media::set_fore_color({0xFFFF, 0, 0});
    media::move_to(2, 20);
    media::draw_text("Hello");
    EXPECT_EQ(cv.port.pen_x_, 2 + media::text_width("Hello"));
    int red = 0;
    for (const auto& [x, y] : painted(cv.buffer, black)) {
        const rgb_color c = cv.buffer.get_pixel(x, y);
        EXPECT_EQ(c.green, 0);
        // All ink lies between ascent above the baseline at 20 and descent below it, with one row
        // of slack.
        EXPECT_LT(y, 21 + m.descent);
        EXPECT_GE(y, 20 - m.ascent);
        // Only fully red pixels are counted, because partly covered edge pixels can be darker.
        red += c.red == 0xFFFF;
    }
    EXPECT_GT(red, 10);
    media::text_face(media::face_underline);
    cv.buffer.fill(cv.buffer.bounds(), black);
    media::move_to(2, 20);
    media::draw_text("__");
    media::move_to(2, 20);
    // The underline has to reach the row just below the baseline.
    EXPECT_EQ(cv.buffer.get_pixel(3, 21), (rgb_color{0xFFFF, 0, 0})) << "underline below the baseline";
}

TEST(media_scene, idle_redraws_only_what_changed_and_tells_the_window) {
    pixel_buffer layer, background, window, sprite;
    layer.create(20, 20, 16);
    background.create(20, 20, 16);
    window.create(20, 20, 16);
    sprite.create(4, 4, 16);
    background.fill(background.bounds(), {0, 0, 0xFFFF});
    sprite.fill(sprite.bounds(), white);
    media::graphics_port port(&window);
    std::vector<media::pixel_rect> shown;
    port.on_changed_ = [&](const media::pixel_rect& r) { shown.push_back(r); };
    media::sprite_scene scene(&port, &layer, &background);
    // The first idle has no earlier state, so it reports and redraws the whole 20 x 20 area.
    EXPECT_EQ(scene.idle(), (media::pixel_rect{0, 0, 20, 20})) << "everything at first";
    media::affine_matrix at;
    at.translate(2, 3);
    media::sprite_node* node = scene.add(&sprite, at, true, 10);
    // A 4 x 4 sprite translated by (2, 3) covers {2, 3, 6, 7}.
    EXPECT_EQ(scene.idle(), (media::pixel_rect{2, 3, 6, 7}));
    EXPECT_EQ(window.get_pixel(2, 3), white);
    EXPECT_EQ(scene.idle(), media::pixel_rect{}) << "nothing changed";
    media::affine_matrix moved;
    moved.translate(10, 3);
    scene.set_matrix(node, moved);
    // The changed area is the union of the old rect {2, 3, 6, 7} and the new rect {10, 3, 14, 7}.
    EXPECT_EQ(scene.idle(), (media::pixel_rect{2, 3, 14, 7}));
    EXPECT_EQ(window.get_pixel(2, 3), (rgb_color{0, 0, 0xFFFF}));
    EXPECT_EQ(window.get_pixel(13, 6), white);
    scene.set_visible(node, false);
    scene.idle();
    EXPECT_EQ(window.get_pixel(13, 6), (rgb_color{0, 0, 0xFFFF}));
    // The window is told once for each idle that found a change. The idle that found nothing does
    // not call on_changed_.
    EXPECT_EQ(shown.size(), 4u);
    scene.remove(node);
    EXPECT_EQ(scene.count(), 0u);
    EXPECT_EQ(scene.hit_test(12, 5), nullptr);
}

TEST(media_scene, transparent_32_bit_pixels_and_matrix_inversion) {
    pixel_buffer layer, sprite;
    layer.create(8, 8, 16);
    sprite.create(2, 1, 32);
    const std::uint32_t opaque = 0xFFFF0000u;
    std::memcpy(sprite.row(0), &opaque, 4);  // the second pixel stays alpha 0
    // With a null port and a null background, only the layer is written.
    media::sprite_scene scene(nullptr, &layer, nullptr);
    scene.add(&sprite, media::affine_matrix(), true, 1);
    scene.idle();
    // The opaque pixel lands as full red. The second pixel's bytes are still zero, so it leaves
    // the layer's zero in place.
    EXPECT_EQ(media::load_be16(layer.row(0)), 0x7C00);
    EXPECT_EQ(media::load_be16(layer.row(0) + 2), 0);
    media::affine_matrix flat;
    // Scaling x by zero makes the matrix singular, so invert reports failure.
    flat.scale(0, 1, 0, 0);
    media::affine_matrix inverse;
    EXPECT_FALSE(flat.invert(inverse));
    media::affine_matrix turn;
    turn.rotate(90, 0, 0);
    EXPECT_NEAR(turn.b, 1.0, 1e-12) << "clockwise on a screen whose y grows downwards";
}

// Text on 16-bit buffers is blended from looked-up tables; every pixel must come out as the plain
// per-pixel blend of the 24-bit path gives it, cut to five bits, clipped glyphs and many colours included.
TEST(media_drawing, sixteen_bit_text_blends_each_pixel_as_the_24_bit_path_does) {
    const struct {
        char glyph;
        int x, baseline;
        rgb_color colour;
    } cases[] = {
        {'W', 6, 18, {0xFFFF, 0xFFFF, 0}},       {'g', 10, 14, {0, 0, 0}},
        {'@', -4, 16, {0x1234, 0xFFFF, 0x8000}}, {'M', 34, 20, {0xFFFF, 0, 0x4000}},
        {'Q', 12, 5, {0x7FFF, 0x7FFF, 0x7FFF}},  {'j', 20, 27, {0, 0x9999, 0xFFFF}},
    };
    auto background = [](int x, int y) {
        // Each channel is (x * 7 + y * 13 + k * 5) mod 32. Neighbouring pixels and channels
        // therefore differ, so a blend against the wrong background shows.
        const auto v = [&](int k) { return static_cast<std::uint16_t>((x * 7 + y * 13 + k * 5) % 32); };
        return media::color_from_555(static_cast<std::uint16_t>(v(0) << 10 | v(1) << 5 | v(2)));
    };
    int mixed = 0;
    for (int shade = 0; shade < 20; ++shade)  // more colours than are kept at once
        for (const auto& c : cases) {
            pixel_buffer low, high;
            ASSERT_TRUE(low.create(40, 24, 16));
            ASSERT_TRUE(high.create(40, 24, 24));
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) {
                    low.set_pixel(x, y, background(x, y));
                    high.set_pixel(x, y, background(x, y));
                }
            rgb_color colour = c.colour;
            // XOR on red gives 20 different colours for each glyph, 120 in all.
            colour.red = static_cast<std::uint16_t>(colour.red ^ (shade * 0x0D00));
            const std::string_view text(&c.glyph, 1);
            media::draw_text(low, 1, 0, 18, colour, c.x, c.baseline, text);
            media::draw_text(high, 1, 0, 18, colour, c.x, c.baseline, text);
            int painted_here = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) {
                    // The 24-bit result is cut to five bits per channel and widened back. This is
                    // the value the 16-bit path must match exactly.
                    const rgb_color expected = media::color_from_555(media::pack_555(high.get_pixel(x, y)));
                    ASSERT_EQ(low.get_pixel(x, y), expected)
                        << c.glyph << " shade " << shade << " at " << x << ", " << y;
                    if (low.get_pixel(x, y) != background(x, y)) ++painted_here;
                    // Counts pixels that are neither background nor the full text colour, meaning
                    // pixels whose colour was mixed.
                    if (expected != background(x, y) &&
                        expected != media::color_from_555(media::pack_555(colour)))
                        ++mixed;
                }
            EXPECT_GT(painted_here, 4) << c.glyph;
        }
    EXPECT_GT(mixed, 100) << "partly covered pixels are what the blend is about";
}

TEST(media_drawing, text_is_cut_to_the_ports_text_box_at_both_depths) {
    for (const int depth : {16, 32}) {
        canvas cv(120, 30, depth);
        media::scoped_port use(&cv.port);
        media::text_size(14);
        media::set_fore_color(white);
        // The box cuts x to 10 through 39, while the text starts at 2 and runs well past 40.
        cv.port.text_clip_ = {10, 0, 40, 30};
        media::move_to(2, 20);
        media::draw_text("WWWWWWWW");
        const auto ink = painted(cv.buffer, black);
        ASSERT_FALSE(ink.empty()) << depth;
        for (const auto& [x, y] : ink)
            EXPECT_TRUE(cv.port.text_clip_.contains(x, y)) << depth << ": " << x << "," << y;
        EXPECT_EQ(cv.port.pen_x_, 2 + media::text_width("WWWWWWWW")) << "the pen moves the whole width";
    }
}

TEST(media_drawing, a_text_probe_records_each_text_and_can_leave_the_pixels_alone) {
    canvas cv(120, 30);
    media::scoped_port use(&cv.port);
    media::text_size(14);
    media::set_fore_color(white);
    cv.port.text_clip_ = {0, 0, 60, 30};
    {
        // The probe records the text but keeps it off the pixels. Its scope closes before the
        // second probe starts.
        media::text_probe left_out(media::text_probe::texts::left_out);
        media::move_to(2, 20);
        media::draw_text("Hello");
        ASSERT_EQ(left_out.seen().size(), 1u);
        EXPECT_TRUE(painted(cv.buffer, black).empty()) << "a left-out text draws nothing";
    }
    media::text_probe probe;
    media::move_to(2, 20);
    media::draw_text("Hello");
    media::move_to(2, 20);
    media::draw_text("far too long for its box");
    ASSERT_EQ(probe.seen().size(), 2u);
    const media::drawn_text& hello = probe.seen()[0];
    EXPECT_EQ(hello.text, "Hello");
    EXPECT_EQ(hello.buffer, &cv.buffer);
    EXPECT_EQ(hello.color, white);
    EXPECT_EQ(hello.box, (media::pixel_rect{0, 0, 60, 30}));
    EXPECT_GE(hello.ink.left, 2);
    // One column of slack is allowed past the advance width.
    EXPECT_LE(hello.ink.right, 2 + media::text_width("Hello") + 1);
    for (const auto& [x, y] : painted(cv.buffer, black))
        EXPECT_TRUE(hello.coverage_at(x, y) > 0 || probe.seen()[1].coverage_at(x, y) > 0);
    EXPECT_GT(probe.seen()[1].ink.right, 60) << "the ink is recorded before the cut";
}
