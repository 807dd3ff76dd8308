/*
 * Tests how text_style measures and places multi-line text by alignment bits, how it draws several
 * coloured passes and makes canvases, and how offscreen_image draws aligned text, stamps images,
 * reads and writes single pixels and exports files. text_style::draw is called inside a port_guard
 * scope for the image it should land on. draw_text_aligned and draw_label are called on the image
 * directly. Most checks read 16-bit pixels with media::load_be16 and bound what changed with
 * drawn_box. Where two ways of drawing must agree, the whole buffers are compared with memcmp. The
 * export tests write into a temp_tree directory, check each file's leading bytes and load captures
 * back to compare pixels.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "imaging/color_math.h"
#include "imaging/text_style.h"
#include "platform/media/text_drawing.h"
#include "platform/tests/temp_tree.h"

namespace {

// The box around every pixel that differs from the background.
rect drawn_box(const offscreen_image& image, std::uint16_t background) {
    // Starts inverted, so an image with nothing drawn returns right == -1, which several tests
    // check for.
    rect box(image.width(), image.height(), -1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (media::load_be16(image.pixels() + image.row_bytes() * y + 2 * x) != background) {
                box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// Returns at most n leading bytes; a shorter or missing file gives fewer, as gcount reports, so
// the comparison with an expected head then fails.
std::string read_head(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    return head.substr(0, static_cast<std::size_t>(in.gcount()));
}

}  // namespace

TEST(text_style, measure_gives_the_widest_line_and_every_line_height) {
    text_style style(1, 12, {0, 0, 0}, 0);
    const point empty = style.measure("");
    // One line is ascent plus descent; empty text still measures as one line, and two lines stack
    // with no gap, as 2 * line shows.
    const int line = style.ascent + style.descent;
    ASSERT_GT(line, 8);
    EXPECT_EQ(empty, point(0, line));
    const point two = style.measure("a\nbb");
    // The width comes from the wider line, bb, measured with the same font number and size and
    // face 0.
    EXPECT_EQ(two, point(media::text_width(1, 0, 12, "bb"), 2 * line));
    EXPECT_GT(two.x, media::text_width(1, 0, 12, "a"));
    text_style bold(1, 12, {0, 0, 0}, 0);
    // Face 1 must measure wider than face 0 for the same text.
    bold.face = 1;
    EXPECT_GT(bold.measure("bold text").x, style.measure("bold text").x);
}

TEST(text_style, draw_places_lines_by_alignment) {
    const point area(120, 80);
    enum place { start, end, middle };
    const struct {
        int alignment;
        place horizontal, vertical;
    } cases[] = {
        {0, start, start},  {1, start, start},        {2, end, start},    {1 | 2, middle, start},
        {32, start, end},   {16 | 32, start, middle}, {2 | 32, end, end}, {1 | 2 | 16 | 32, middle, middle},
        {16, start, start},
    };
    for (const auto& c : cases) {
        text_style style(1, 12, {0xFFFF, 0xFFFF, 0xFFFF}, c.alignment);
        offscreen_image canvas;
        canvas.create_blank(area, 16, {0, 0, 0});
        {
            port_guard guard(canvas);
            style.draw("Wide line\nab", area, {0, 0});
        }
        const rect box = drawn_box(canvas, 0);
        ASSERT_LT(box.left, box.right) << c.alignment;
        const int wide = media::text_width(1, 0, 12, "Wide line");
        const int line = style.ascent + style.descent;
        // Only the wider first line sets the width of the drawn box, within 3 pixels.
        EXPECT_NEAR(box.right - box.left, wide, 3) << c.alignment;
        switch (c.horizontal) {
            case start:
                EXPECT_LE(box.left, 3) << c.alignment;
                break;
            case end:
                // Right-aligned text ends one pixel inside the area, within 2.
                EXPECT_NEAR(box.right, area.x - 1, 2) << c.alignment;
                break;
            case middle:
                // Centred means left + right ≈ area.x: in this 120-wide area, a 60-wide box would
                // run from 30 to 90.
                EXPECT_NEAR(box.left + box.right, area.x, 4) << c.alignment;
                break;
        }
        // The block of two lines starts at the top, ends at the bottom or sits in the middle.
        switch (c.vertical) {
            case start:
                EXPECT_LE(box.top, style.ascent) << c.alignment;
                EXPECT_LE(box.bottom, 2 * line) << c.alignment;
                break;
            case end:
                EXPECT_GE(box.bottom, area.y - style.descent - 1) << c.alignment;
                EXPECT_GE(box.top, area.y - 2 * line) << c.alignment;
                break;
            case middle:
                // If a line were 14 pixels, the two-line block could start no higher than row (80
                // - 28) / 2 = 26.
                EXPECT_GE(box.top, (area.y - 2 * line) / 2) << c.alignment;
                EXPECT_LE(box.bottom, (area.y + 2 * line) / 2 + 1) << c.alignment;
                break;
        }
    }
}

TEST(text_style, each_line_is_placed_by_its_own_width) {
    const point area(120, 80);
    // For left, right and centred text, drawing both lines at once must give the same pixels as
    // drawing each line alone at its row, so each line is aligned by its own width.
    for (const int alignment : {0, 2, 1 | 2}) {
        text_style style(1, 12, {0xFFFF, 0xFFFF, 0xFFFF}, alignment);
        offscreen_image together, apart;
        together.create_blank(area, 16, {0, 0, 0});
        apart.create_blank(area, 16, {0, 0, 0});
        {
            port_guard guard(together);
            style.draw("Wide line\nab", area, {0, 0});
        }
        {
            port_guard guard(apart);
            style.draw("Wide line", area, {0, 0});
            // The second line is drawn one line height lower, where the two-line draw puts it.
            style.draw("ab", area, {0, style.ascent + style.descent});
        }
        // Row bytes times height covers the whole buffer, including any padding at the ends of
        // rows.
        const std::size_t bytes =
            static_cast<std::size_t>(together.row_bytes()) * static_cast<std::size_t>(area.y);
        EXPECT_EQ(std::memcmp(together.pixels(), apart.pixels(), bytes), 0) << alignment;
    }
}

// Several passes over one layout must leave every pixel as one draw per pass does, in the same order: the
// passes blend over each other, so the order shows in the pixels.
TEST(text_style, passes_draw_what_one_draw_per_pass_draws) {
    const rgb_color black{0, 0, 0}, yellow{0xFFFF, 0xFFFF, 0}, grey{0x0CCC, 0x0CCC, 0x0CCC};
    // Four black passes at offsets 0 and 2 around a yellow one at (1, 1); the yellow pass comes
    // last, so it lands on top.
    const text_pass outline[] = {
        {black, {2, 2}}, {black, {2, 0}}, {black, {0, 2}}, {black, {0, 0}}, {yellow, {1, 1}}};
    const struct {
        const char* text;
        int alignment;
        point extra;
    } cases[] = {
        {"Harbour Town\n12:05 21C", 1 | 2, {2, 2}},
        {"x", 1 | 2, {2, 2}},
        {"", 1 | 2, {2, 2}},
        {"Wide line\nab", 2, {9, 4}},
        {"Wide line\nab", 16 | 32, {3, 12}},
        {"go\n\nend", 32, {0, 1}},
    };
    for (const auto& c : cases) {
        text_style style(1, 9, yellow, c.alignment);
        // Extra room beyond the measured size lets the pass offsets and the anchors move the text
        // without cutting it.
        const point area = style.measure(c.text) + c.extra;
        offscreen_image together, apart;
        together.create_blank(area, 16, grey);
        apart.create_blank(area, 16, grey);
        {
            port_guard guard(together);
            style.draw_passes(c.text, area, outline);
        }
        {
            port_guard guard(apart);
            for (const text_pass& pass : outline) {
                text_style one = style;
                // Only the colour changes per pass, and the origin comes from the pass, as
                // draw_passes is expected to do.
                one.colour = pass.colour;
                one.draw(c.text, area, pass.origin);
            }
        }
        const std::size_t bytes =
            static_cast<std::size_t>(together.row_bytes()) * static_cast<std::size_t>(area.y);
        EXPECT_EQ(std::memcmp(together.pixels(), apart.pixels(), bytes), 0) << c.text;
        // Empty text draws nothing, so only non-empty cases must leave a mark on the grey.
        if (*c.text) {
            // pack_555 gives the background as the image stores it, for comparing against raw
            // pixels.
            EXPECT_NE(drawn_box(together, media::pack_555(grey)).right, -1) << c.text;
        }
    }
}

TEST(text_style, new_canvas_is_the_measured_size_plus_margin_and_black) {
    text_style style(1, 9, {0, 0, 0}, 1 | 2);
    const point measured = style.measure("Tooltip");
    // The margin {6, 1} is added to the measured size.
    auto canvas = style.new_canvas("Tooltip", 16, {6, 1});
    EXPECT_EQ(canvas->size(), measured + point(6, 1));
    // Nothing is drawn on the new canvas; it stays all zero.
    EXPECT_EQ(drawn_box(*canvas, 0).right, -1);
}

TEST(text_style, draw_text_aligned_right_and_left) {
    text_style style(1, 10, {0xFFFF, 0, 0}, 2);
    offscreen_image image;
    image.create_blank({100, 20}, 16, {0, 0, 0});
    // The box runs from x 10 to 90: right alignment (2) must end the text near 90, and left
    // alignment (1) must start it near 10.
    image.draw_text_aligned("Label", style, rect(10, 0, 90, 20));
    rect box = drawn_box(image, 0);
    EXPECT_NEAR(box.right, 90, 2);
    style.alignment = 1;
    image.create_blank({100, 20}, 16, {0, 0, 0});
    image.draw_text_aligned("Label", style, rect(10, 0, 90, 20));
    box = drawn_box(image, 0);
    EXPECT_NEAR(box.left, 10, 2);
}

// A text longer than its box is cut at the box's sides, however it is anchored: what shows inside the box
// is the uncut text's, nothing reaches past it, a box of the text's own line height keeps every row of it,
// and the port's own cut is as it was afterwards.
TEST(text_style, draw_text_aligned_cuts_a_long_text_to_its_box) {
    const std::string text = "Pressure 1013 hPa, falling";
    const rect box(80, 4, 120, 14);
    const std::uint16_t black = 0;
    struct anchor_case {
        int alignment;
        rect uncut;  // an area wide enough for the whole text that places it where the box does
    };
    // Each uncut area keeps the anchored edge or centre of box: for centring, box runs from 80 to
    // 120 and the uncut area from -20 to 220, both centred on 100.
    for (const anchor_case& c :
         {anchor_case{1, rect(box.left, 4, 300, 14)}, anchor_case{2, rect(-100, 4, box.right, 14)},
          anchor_case{1 | 2, rect(box.left - 100, 4, box.right + 100, 14)}}) {
        SCOPED_TRACE(c.alignment);
        text_style style(1, 8, {0xFFFF, 0xFFFF, 0xFFFF}, c.alignment);
        offscreen_image cut, whole;
        cut.create_blank({200, 20}, 16, {0, 0, 0});
        whole.create_blank({200, 20}, 16, {0, 0, 0});
        cut.draw_text_aligned(text, style, box);
        whole.draw_text_aligned(text, style, c.uncut);
        const rect drawn = drawn_box(cut, black);
        ASSERT_NE(drawn.right, -1) << "some of the text shows";
        EXPECT_GE(drawn.left, box.left);
        EXPECT_LE(drawn.right, box.right);
        // Confirms the case really overflows: the whole text is wider than the 40 pixels of the
        // box.
        EXPECT_GT(drawn_box(whole, black).right - drawn_box(whole, black).left, box.right - box.left)
            << "the text is longer than the box";
        // All 20 rows are compared inside the box's columns, so the cut must be only at the sides.
        for (int y = 0; y < 20; ++y)
            for (int x = box.left; x < box.right; ++x)
                ASSERT_EQ(media::load_be16(cut.pixels() + cut.row_bytes() * y + 2 * x),
                          media::load_be16(whole.pixels() + whole.row_bytes() * y + 2 * x))
                    << "inside the box the text is whole, every row of it: " << x << "," << y;
        EXPECT_TRUE(cut.port()->text_clip_.empty()) << "the port's own cut is restored";
    }
    // A box without width shows nothing.
    offscreen_image none;
    none.create_blank({100, 20}, 16, {0, 0, 0});
    // Left and right are both 30, so the box has zero width.
    none.draw_text_aligned(text, text_style(1, 8, {0xFFFF, 0xFFFF, 0xFFFF}, 1), rect(30, 4, 30, 14));
    EXPECT_EQ(drawn_box(none, black).right, -1);
}

// Text anchored to the right or bottom of its area ends exactly where the same text anchored left or top
// ends when its area is moved by the room left over: not a pixel more or less. Centred text sits half the
// room down, its top inside the area, never a text height above it.
TEST(text_style, right_and_bottom_anchors_are_exact) {
    const std::string text = "Quay";
    const rect area(7, 3, 93, 37);
    text_style probe(1, 12, {0xFFFF, 0xFFFF, 0xFFFF}, 0);
    const point size = probe.measure(text);
    // The room the area leaves beyond the text: 86 - size.x across and 34 - size.y down.
    const point room(area.right - area.left - size.x, area.bottom - area.top - size.y);
    ASSERT_GT(room.x, 4);
    ASSERT_GT(room.y, 4);
    // Gives the box of what drawing at where leaves on a fresh 100 x 40 black image, so two
    // placements compare as rects.
    auto drawn = [&](int alignment, const rect& where) {
        text_style style(1, 12, {0xFFFF, 0xFFFF, 0xFFFF}, alignment);
        offscreen_image image;
        image.create_blank({100, 40}, 16, {0, 0, 0});
        image.draw_text_aligned(text, style, where);
        return drawn_box(image, 0);
    };
    struct anchor_case {
        int alignment;
        point shift;  // of the left-top placement that gives the same pixels
    };
    for (const anchor_case c :
         {anchor_case{2, {room.x, 0}}, anchor_case{32, {0, room.y}}, anchor_case{2 | 32, room},
          anchor_case{1 | 2 | 16, {room.x / 2, 0}}, anchor_case{16 | 32, {0, room.y / 2}},
          anchor_case{1 | 2 | 16 | 32, {room.x / 2, room.y / 2}}}) {
        SCOPED_TRACE(c.alignment);
        // Only left and top move; the room shift still leaves space for the whole text before
        // right and bottom.
        const rect moved(area.left + c.shift.x, area.top + c.shift.y, area.right, area.bottom);
        // 1 | 16 is the left-top placement that every other anchor is measured against.
        EXPECT_EQ(drawn(c.alignment, area), drawn(1 | 16, moved));
    }

    // Multi-line drawing: a right-anchored line ends one pixel inside the area, as a left-anchored one
    // starts one pixel inside it; bottom-anchored lines end on the area's last row.
    const point box(90, 60);
    auto lines = [&](int alignment, point origin) {
        text_style style(1, 12, {0xFFFF, 0xFFFF, 0xFFFF}, alignment);
        offscreen_image image;
        image.create_blank({120, 80}, 16, {0, 0, 0});
        port_guard guard(image);
        style.draw(text, box, origin);
        return std::make_pair(drawn_box(image, 0), style.ascent + style.descent);
    };
    const auto [left_top, line] = lines(0, {10, 10});
    // Area width minus text width minus 2, because left text starts one pixel in and right text
    // ends one pixel in: with box 90 and a 30-wide text, inner is 58.
    const int inner = box.x - size.x - 2;
    EXPECT_EQ(lines(2, {10, 10}).first, lines(0, {10 + inner, 10}).first);
    // Bottom anchoring equals moving a left-top line down by box.y - line, so its last row is the
    // area's last.
    EXPECT_EQ(lines(32, {10, 10}).first, lines(0, {10, 10 + box.y - line}).first);
    EXPECT_EQ(lines(2 | 32, {10, 10}).first, lines(0, {10 + inner, 10 + box.y - line}).first);
    // Makes sure the reference drew something; otherwise the equalities above could compare empty
    // boxes.
    EXPECT_LT(left_top.left, left_top.right);
}

TEST(offscreen_pixels, stamp_lands_five_pixels_inside_and_skips_black) {
    offscreen_image target, logo;
    target.create_blank({1000, 760}, 16, {0x8000, 0x8000, 0x8000});
    logo.create_blank({50, 20}, 16, {0xFFFF, 0xFFFF, 0xFFFF});
    logo.pixmap()->fill({0, 0, 10, 20}, {0, 0, 0});
    // At (980, 750) the 50 x 20 logo would run past the 1000 x 760 target; the expected box shows
    // it placed to end 5 pixels inside, at 995 and 755, from 945 and 735, with its 10 black
    // columns skipped, so the changed box starts at 955.
    target.stamp(logo, {980, 750}, 1.0f);
    // A 16-bit channel of 0x8000 is stored as 16 in each 5-bit field.
    const rect box = drawn_box(target, 16 << 10 | 16 << 5 | 16);
    EXPECT_EQ(box, rect(955, 735, 995, 755)) << "the black left part leaves the target unchanged";
    EXPECT_EQ(target.pixel(960, 740).red, 1.0f);
    offscreen_image half;
    half.create_blank({10, 10}, 16, {0, 0, 0});
    offscreen_image white;
    white.create_blank({2, 2}, 16, {0xFFFF, 0xFFFF, 0xFFFF});
    half.stamp(white, {0, 0}, 0.5f);
    // White at half opacity over black gives 15 of 31 per channel.
    EXPECT_EQ(half.pixel(0, 0).red, 15 / 31.0f);
}

// Only black is the stamp's see-through colour: a mark in pure red, green or blue is drawn like any other.
TEST(offscreen_pixels, stamp_draws_every_colour_but_black) {
    const struct {
        rgb_color colour;
        bool drawn;
    } cases[] = {{{0xFFFF, 0, 0}, true},      {{0, 0xFFFF, 0}, true}, {{0, 0, 0xFFFF}, true},
                 {{0xFFFF, 0xFFFF, 0}, true}, {{0, 0, 0x0800}, true}, {{0, 0, 0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.red << " " << c.colour.green << " " << c.colour.blue);
        offscreen_image target, mark;
        target.create_blank({40, 30}, 16, {0x8000, 0x8000, 0x8000});
        mark.create_blank({4, 3}, 16, c.colour);
        target.stamp(mark, {10, 10}, 1.0f);
        // Drawn marks must show the mark's own colour, and skipped ones must leave the target's.
        const color4f expected = c.drawn ? mark.pixel(0, 0) : target.pixel(0, 0);
        for (int y = 10; y < 13; ++y)
            for (int x = 10; x < 14; ++x) {
                EXPECT_EQ(target.pixel(x, y).red, expected.red);
                EXPECT_EQ(target.pixel(x, y).green, expected.green);
                EXPECT_EQ(target.pixel(x, y).blue, expected.blue);
            }
    }
}

// Writes outside the image are ignored: one column past a row must not land on the next row's first pixel
// or past the buffer's end.
TEST(offscreen_pixels, set_pixel_outside_the_image_changes_nothing) {
    offscreen_image image;
    image.create_blank({5, 4}, 16, {0, 0, 0});
    const std::vector<std::uint8_t> before(image.pixels(), image.pixels() + image.row_bytes() * 4);
    // (5, 0) and (5, 3) are one column past the width of 5, (0, 4) is one row past the height of
    // 4, (5, 4) is past both, and the negative points lie before the start.
    for (const point p : {point(5, 0), point(5, 3), point(0, 4), point(-1, 1), point(2, -1), point(5, 4)})
        image.set_pixel(p.x, p.y, {1, 1, 1, 1});
    EXPECT_EQ(std::vector<std::uint8_t>(image.pixels(), image.pixels() + image.row_bytes() * 4), before);
    image.set_pixel(4, 3, {1, 1, 1, 1});
    EXPECT_EQ(image.pixel(4, 3).red, 1.0f) << "the last pixel itself is written";
}

TEST(offscreen_pixels, pixel_set_and_blend_by_depth) {
    offscreen_image sixteen;
    sixteen.create_blank({2, 2}, 16, {0, 0, 0});
    sixteen.set_pixel(0, 0, {1, 0, 0.5f, 1});
    // Red 1 packs to 31, blue 0.5 packs to 15 by truncating 15.5, and the top bit is set.
    EXPECT_EQ(media::load_be16(sixteen.pixels()), 0x8000 | 31 << 10 | 15);
    // Reading outside the image gives opaque black rather than failing.
    EXPECT_EQ(sixteen.pixel(5, 5).alpha, 1.0f);
    EXPECT_EQ(sixteen.pixel(5, 5).red, 0.0f);
    sixteen.blend_pixel(1, 0, {1, 1, 1, 0.5f});
    // Half white over black gives 15 per channel, and the blended pixel has the top bit clear.
    EXPECT_EQ(media::load_be16(sixteen.pixels() + 2), 15 << 10 | 15 << 5 | 15);
    offscreen_image argb;
    argb.create_blank({1, 1}, 32, {0, 0, 0});
    // Alpha 0.5 becomes 127 in the top byte of the pixel, 0.5 * 255 truncated.
    argb.set_alpha(0.5);
    std::uint32_t v;
    std::memcpy(&v, argb.pixels(), 4);
    EXPECT_EQ(v >> 24, 127u);
    argb.blend_pixel(0, 0, {1, 0, 0, 1});
    std::memcpy(&v, argb.pixels(), 4);
    // An opaque red blend replaces the whole pixel, alpha included, when its four bytes are read
    // as a native integer.
    EXPECT_EQ(v, 0xFFFF0000u);
}

TEST(offscreen_pixels, export_writes_the_format_of_the_extension_and_reports_failure) {
    const test_support::temp_tree tree;
    const std::string dir = tree.path();
    offscreen_image image;
    image.create_blank({8, 6}, 16, {0xFFFF, 0, 0});
    const struct {
        const char* name;
        std::string magic;
    } cases[] = {{"capture.png", "\x89PNG"}, {"capture", "\xFF\xD8\xFF"},     {"capture.JPG", "\xFF\xD8\xFF"},
                 {"capture.tif", "II*"},     {"capture.bmp", "\xFF\xD8\xFF"}, {"capture.png.bz2", "\x89PNG"},
                 {"capture.gif", "GIF8"},    {"capture.GIF", "GIF8"}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        EXPECT_TRUE(image.export_file(path)) << c.name;
        EXPECT_EQ(read_head(path, c.magic.size()), c.magic) << c.name;
        std::remove(path.c_str());
    }
    offscreen_image back;
    ASSERT_TRUE(image.export_file(dir + "/round.png"));
    std::ifstream in(dir + "/round.png", std::ios::binary);
    ASSERT_TRUE(back.load_stream(in, "png", 0));
    // The round trip comes back at depth 24, and the red survives exactly.
    EXPECT_EQ(back.depth(), 24);
    EXPECT_EQ(back.pixmap()->get_pixel(3, 3), (rgb_color{0xFFFF, 0, 0}));
    std::remove((dir + "/round.png").c_str());
    // A missing directory makes export fail for both the PNG and GIF paths, and an image never
    // created fails as well.
    EXPECT_FALSE(image.export_file(dir + "/missing/capture.png"));
    EXPECT_FALSE(image.export_file(dir + "/missing/capture.gif"));
    EXPECT_FALSE(offscreen_image().export_file(dir + "/empty.png"));
}

// A capture saved as GIF holds a palette of at most 256 colours; a frame with few colours keeps them, each
// close to its 24-bit source, and where they are.
TEST(offscreen_pixels, gif_capture_keeps_the_colours_of_the_frame) {
    const test_support::temp_tree tree;
    const std::string path = tree.path("capture.gif");
    const rgb_color colours[] = {
        {0xFFFF, 0, 0}, {0, 0x8000, 0}, {0x2000, 0x4000, 0xFFFF}, {0xFFFF, 0xA000, 0x3000}};
    offscreen_image image;
    image.create_blank({40, 24}, 24, {0, 0, 0});
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            image.pixmap()->set_pixel(x, y, colours[(x / 10 + y / 12) % 4]);
    ASSERT_TRUE(image.export_file(path));
    std::ifstream in(path, std::ios::binary);
    offscreen_image back;
    ASSERT_TRUE(back.load_stream(in, "gif", 24));
    ASSERT_EQ(back.width(), 40);
    ASSERT_EQ(back.height(), 24);
    // A tolerance of 0x0C00 per 16-bit channel lets a palette entry differ a little from its
    // source colour.
    auto near = [](int a, int b) { return std::abs(a - b) <= 0x0C00; };
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const rgb_color want = colours[(x / 10 + y / 12) % 4];
            const rgb_color got = back.pixmap()->get_pixel(x, y);
            ASSERT_TRUE(near(got.red, want.red) && near(got.green, want.green) && near(got.blue, want.blue))
                << x << "," << y << ": " << got.red << " " << got.green << " " << got.blue;
        }
}
