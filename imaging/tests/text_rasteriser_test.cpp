/*
 * Checks how tile_text_painter paints labels into a 16-bit raster, and how text_layout measures
 * text and reports its coverage, using the local raster helper as a target whose geographic extent
 * is the pixel grid itself. Each test builds a font_style from a font file name, then draws or
 * lays out text. It then compares pixels against a solid fill to count or bound what changed, or
 * checks them texel by texel against layout coverage. The fixture starts the FreeType layer in
 * SetUp. In TearDown it restores the font folders it read when it was built and then shuts
 * FreeType down, so a test that redirects the folders or resets the face cache does not disturb
 * the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/text_rasteriser.h"
#include "platform/media/font_files.h"

namespace {

// A 16-bit raster of one colour with its geographic extent: (0..width) x (0..height) degrees, north up.
struct raster {
    int width, height;
    std::vector<std::uint8_t> bytes;
    // Allocates two bytes per pixel and writes the fill high byte first into each one, the same
    // order in which at() reads it back.
    raster(int w, int h, std::uint16_t fill)
        : width(w), height(h), bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2) {
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            bytes[i] = static_cast<std::uint8_t>(fill >> 8),
            bytes[i + 1] = static_cast<std::uint8_t>(fill & 255);
    }
    std::uint16_t at(int x, int y) const {
        // Row-major with two bytes per pixel: at (3, 1) on a width of 12, the high byte sits at (1
        // * 12 + 3) * 2 = 30.
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 2;
        return static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    void draw(const std::string& text, const font_style& style, vec2f centre, vec2f size,
              double rotation = 0) {
        // A painter is built anew for each label from the raster's buffer, a row stride of width *
        // 2 bytes and the raster's size, and it receives the rotation and the centre and size of
        // the label's box.
        tile_text_painter painter(bytes.data(), width * 2, width, height, height, height, 0, width, rotation,
                                  centre, size);
        painter.draw_text(text, style);
    }
    // Counts the pixels that differ from fill; the tests use this to tell whether anything was
    // drawn at all.
    int changed(std::uint16_t fill) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += at(x, y) != fill;
        return n;
    }
    rect changed_box(std::uint16_t fill) const {
        // Starts inverted (left = width, right = -1), so a raster with nothing changed returns
        // right == -1; each changed pixel widens the box, and right and bottom are exclusive.
        rect box(width, height, -1, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != fill) {
                    box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
};

// Sets the top bit and puts each 5-bit channel at 16; white text blended over it moves the
// channels toward 31, as the first test computes.
constexpr std::uint16_t grey = 0x8000 | 16 << 10 | 16 << 5 | 16;

class text_rasteriser_test : public ::testing::Test {
  protected:
    void SetUp() override { freetype_init(); }
    void TearDown() override {
        media::set_font_folders(folders_);
        freetype_done();
    }
    std::vector<std::string> folders_ = media::font_folders();
};

}  // namespace

TEST_F(text_rasteriser_test, exact_texels_of_an_upright_label) {
    // The last pair is the shadow offset, and it is zero here, so no shadow texels mix into the
    // exact comparison.
    const font_style style("Arial.ttf", 20, color4f_white, 0, false, {0, 0});
    // Stops the test if the font cannot be loaded, rather than comparing against a blank raster.
    ASSERT_NE(style.face, nullptr);
    raster r(12, 8, grey);
    // The box runs from (2, 0) to (10, 6) on the raster: each row is a span of 9 pixels filled with one
    // more pixel to its right, u from 0 by ninths and v from 0 by sixths.
    r.draw("H", style, {6, 4.5f}, {8, 6});
    // A layout of its own gives the reference coverage at each (u, v), against which the painter's
    // texels are checked.
    text_layout layout("H", style);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            std::uint16_t expected = grey;
            // For x = 11, u = 9 / 9 = 1, which is the extra column at the right edge of the box.
            if (y <= 6 && x >= 2 && x <= 11) {
                const float u = static_cast<float>(x - 2) * (1.0f - 0.0f) / 9,
                            v = static_cast<float>(y) / 6.0f;
                const std::uint8_t c = layout.coverage(u, v);
                if (c > 0) {
                    const float t = c / 255.0f;
                    // Blends white over grey per channel and truncates: full coverage gives 31,
                    // and half coverage gives 16 * 0.5 + 31 * 0.5 = 23.5, stored as 23.
                    const int ch = static_cast<int>(16 * (1 - t) + 31 * t) & 31;
                    expected = static_cast<std::uint16_t>(0x8000 | ch << 10 | ch << 5 | ch);
                }
            }
            EXPECT_EQ(r.at(x, y), expected) << x << "," << y;
        }
    // Keeps an all-grey raster from passing when the coverage is zero everywhere.
    EXPECT_GT(r.changed(grey), 4);
}

TEST_F(text_rasteriser_test, rotated_label_turns_its_footprint) {
    const font_style style("Arial.ttf", 24, color4f_white, 0, false, {0, 0});
    raster upright(60, 60, grey), turned(60, 60, grey);
    upright.draw("IIIIII", style, {30, 30}, {40, 10});
    // A quarter turn, in radians.
    turned.draw("IIIIII", style, {30, 30}, {40, 10}, 1.5707963267948966);
    const rect a = upright.changed_box(grey), b = turned.changed_box(grey);
    // Upright, the footprint must be more than twice as wide as it is tall; turned, it must be
    // more than twice as tall as it is wide.
    EXPECT_GT(a.right - a.left, 2 * (a.bottom - a.top));
    EXPECT_GT(b.bottom - b.top, 2 * (b.right - b.left));
}

TEST_F(text_rasteriser_test, shadow_darkens_below_and_right_of_the_glyphs) {
    const font_style plain("Arial.ttf", 30, color4f_white, 0, false, {0, 0});
    const font_style shaded("Arial.ttf", 30, color4f_white, 0, false, {0.05f, 0.05f});
    raster a(80, 40, grey), b(80, 40, grey);
    a.draw("I", plain, {40, 20}, {60, 30});
    b.draw("I", shaded, {40, 20}, {60, 30});
    int darker = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            // Where the plain label drew, the shaded one must match exactly, so the glyphs win
            // over their own shadow.
            if (a.at(x, y) != grey) {
                EXPECT_EQ(b.at(x, y), a.at(x, y)) << "the text itself is unchanged";
            } else if (b.at(x, y) != grey) {
                // A shadow only lowers the 15 colour bits.
                EXPECT_LT(b.at(x, y) & 0x7FFF, grey & 0x7FFF);
                EXPECT_EQ(b.at(x, y) & 0x8000, 0x8000) << "the flag bit stays";
                ++darker;
                const rect glyph = a.changed_box(grey);
                // With a positive offset, every shadow pixel lies at or below and right of the
                // plain glyphs' top-left corner.
                EXPECT_TRUE(x >= glyph.left && y >= glyph.top) << x << "," << y;
            }
        }
    EXPECT_GT(darker, 5);
}

TEST_F(text_rasteriser_test, boxes_off_the_raster_and_across_its_right_edge) {
    const font_style plain("Arial.ttf", 20, color4f_white, 0, false, {0, 0});
    const font_style shaded("Arial.ttf", 20, color4f_white, 0, false, {0.01f, 0.01f});
    raster north(20, 10, grey);
    // A centre at y 30 with a height of 8 puts the box well outside the 10 rows of the raster.
    north.draw("HH", plain, {10, 30}, {16, 8});
    EXPECT_EQ(north.changed(grey), 0);
    raster wrapped(20, 10, grey), stopped(20, 10, grey);
    // A centre at x 18 with a width of 16 spans columns 10 to 26, past the right edge at 20.
    wrapped.draw("HHHH", plain, {18, 5}, {16, 10});
    stopped.draw("HHHH", shaded, {18, 5}, {16, 10});
    // Columns 1 to 7 lie left of where the box starts, so anything drawn there came from past the
    // right edge.
    auto changed_in_left_columns = [](const raster& r) {
        int n = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 1; x < 8; ++x)
                n += r.at(x, y) != grey;
        return n;
    };
    EXPECT_GT(changed_in_left_columns(wrapped), 0) << "columns beyond the width wrap to the left edge";
    EXPECT_EQ(changed_in_left_columns(stopped), 0) << "with a shadow the span stops past the width";
    EXPECT_GT(stopped.changed(grey), 0);
}

TEST_F(text_rasteriser_test, layout_kerning_lines_and_missing_glyphs) {
    font_style kerned("Arial.ttf", 40, color4f_white, 0, false, {0, 0});
    // Construction must leave kerning on for this font, or the AV comparison would test nothing.
    ASSERT_TRUE(kerned.kerning);
    font_style loose = kerned;
    loose.kerning = false;
    EXPECT_LT(text_layout("AV", kerned).size().x, text_layout("AV", loose).size().x);

    const text_layout lines("A\nBBBB", loose);
    const text_layout wide("BBBB", loose);
    EXPECT_NEAR(lines.size().x, wide.size().x, 4) << "the wider line sets the width";
    EXPECT_GT(lines.size().y, wide.size().y);
    // The short line sits in the middle: nothing is drawn at its far left or right.
    const int w = lines.size().x, h = lines.size().y;
    int left = 0, middle = 0;
    // Scans the upper half, where the short line lies, in a left fifth and a middle fifth of the
    // width.
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 5; ++x)
            left += lines.coverage_at(x, y);
        for (int x = 2 * w / 5; x < 3 * w / 5; ++x)
            middle += lines.coverage_at(x, y);
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(middle, 0);

    // Two characters that the font has no glyphs for.
    const text_layout none("\x01\x02", loose);
    EXPECT_EQ(none.glyph_count(), 0u);
    EXPECT_EQ(none.coverage(0.5f, 0.5f), 0);
    raster r(10, 10, grey);
    r.draw("\x01\x02", loose, {5, 5}, {8, 8});
    EXPECT_EQ(r.changed(grey), 0);
}

TEST_F(text_rasteriser_test, faces_are_cached_by_asked_name_and_missing_fonts_retry) {
    // Restarting FreeType is expected to empty the face cache, so the count below starts from
    // these two faces.
    freetype_done();
    freetype_init();
    const auto verdana = get_face("Verdana.ttf");
    const auto arial = get_face("Arial.ttf");
    ASSERT_NE(verdana, nullptr);
    ASSERT_NE(arial, nullptr);
    EXPECT_NE(verdana, arial);
    EXPECT_EQ(face_cache_size(), 2u);
    // Asking again by the same name returns the cached face and leaves the count at two.
    EXPECT_EQ(get_face("Arial.ttf"), arial);

    media::set_font_folders({"/nonexistent-fonts"});
    EXPECT_EQ(get_face("Tahoma.ttf"), nullptr);
    const font_style style("Tahoma.ttf", 12, color4f_white, 0, false, {0, 0});
    raster r(10, 10, grey);
    r.draw("Hi", style, {5, 5}, {8, 8});
    EXPECT_EQ(r.changed(grey), 0) << "labels without a font are skipped";
    media::set_font_folders(folders_);
    // The failed lookup was not cached: once the folders are restored, the same name finds a face.
    EXPECT_NE(get_face("Tahoma.ttf"), nullptr) << "asked again next time";
    // font_path resolves against the restored folders, not the ones set for the failure case.
    EXPECT_EQ(font_path("Arial.ttf").find("/nonexistent"), std::string::npos);
}

TEST_F(text_rasteriser_test, draw_label_places_text_with_an_outline) {
    offscreen_image image;
    image.create_blank({80, 40}, 16, {0, 0, 0xFFFF});
    const font_style style("Arial.ttf", 16, color4f_white, 1 | 2 | 16 | 32, false, {0.1f, 0.1f});
    image.draw_label("Ok", style, rect(0, 0, 80, 40));
    int white = 0, black = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const std::uint16_t w = media::load_be16(image.pixels() + image.row_bytes() * y + 2 * x);
            // Counts texels with all 15 colour bits set as white text, and fully black ones, with
            // or without the top bit, as outline or shadow.
            white += (w & 0x7FFF) == 0x7FFF;
            black += w == 0x8000 || w == 0;
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, 5);
}

TEST_F(text_rasteriser_test, degenerate_extents_and_positions_change_nothing) {
    const font_style style("Arial.ttf", 20, color4f_white, 0, false, {0, 0});
    raster r(10, 10, grey);
    // Each painter changes one input from a normal one: a zero sixth argument, a centre far
    // outside any extent, or a NaN centre; none of them may touch the raster.
    tile_text_painter zero_span(r.bytes.data(), 20, 10, 10, 10, 0, 0, 10, 0, {5, 5}, {8, 8});
    zero_span.draw_text("H", style);
    tile_text_painter far_away(r.bytes.data(), 20, 10, 10, 10, 10, 0, 10, 0, {1e30f, 5}, {8, 8});
    far_away.draw_text("H", style);
    tile_text_painter not_a_number(r.bytes.data(), 20, 10, 10, 10, 10, 0, 10, 0, {std::nanf(""), 5}, {8, 8});
    not_a_number.draw_text("H", style);
    EXPECT_EQ(r.changed(grey), 0);
}

TEST_F(text_rasteriser_test, boxes_larger_than_the_globe_are_skipped) {
    const font_style plain("Arial.ttf", 20, color4f_white, 0, false, {0, 0});
    const font_style shaded("Arial.ttf", 20, color4f_white, 0, false, {0.01f, 0.01f});
    const struct {
        vec2f size;
        bool drawn;
    } cases[] = {
        {{360, 180}, true},  {{180, 360}, true},    {{361, 8}, false},      {{8, 361}, false},
        {{200, 181}, false}, {{1e7f, 1e7f}, false}, {{INFINITY, 8}, false}, {{-400, 8}, false},
    };
    // Every size runs with and without a shadow, because both paths must skip the same boxes.
    for (const auto& c : cases)
        for (const font_style* style : {&plain, &shaded}) {
            raster r(10, 10, grey);
            r.draw("H", *style, {5, 5}, c.size);
            EXPECT_EQ(r.changed(grey) > 0, c.drawn) << c.size.x << " x " << c.size.y;
        }
}

// Tracking spaces the glyphs of a line, leading the lines of a label: each by exactly the style's pixels.
TEST_F(text_rasteriser_test, tracking_and_leading_space_glyphs_and_lines) {
    font_style tight("Arial.ttf", 24, color4f_white, 0, false, {0, 0});
    tight.kerning = false;
    const point one_line = text_layout("HIH", tight).size();
    const point two_lines = text_layout("HIH\nHIH", tight).size();
    // HIH has two gaps between glyphs and the two-line label has one line break: with extra = 9,
    // the width grows by 18 and the height by 9.
    for (int extra : {3, 9}) {
        SCOPED_TRACE(extra);
        font_style tracked = tight;
        tracked.tracking = static_cast<std::int16_t>(extra);
        EXPECT_EQ(text_layout("HIH", tracked).size(), one_line + point(2 * extra, 0))
            << "after each glyph but the last";
        font_style led = tight;
        led.leading = static_cast<std::int16_t>(extra);
        EXPECT_EQ(text_layout("HIH\nHIH", led).size(), two_lines + point(0, extra));
        EXPECT_EQ(text_layout("HIH", led).size(), one_line) << "one line has no gap to widen";
    }
}

// The shadow darkens by the text's own opacity: a half-transparent label casts a half-dark shadow.
TEST_F(text_rasteriser_test, shadow_darkens_by_the_colour_alpha) {
    // Each 5-bit channel at 20, so shadow darkening is measurable all the way down to 0.
    constexpr std::uint16_t light = 0x8000 | 20 << 10 | 20 << 5 | 20;
    struct alpha_case {
        float alpha;
        int darkest;  // the lowest channel any shadow texel reaches where the glyph coverage is full
    };
    // The expected darkest value is 20 * (1 - alpha): 0 at full alpha, 10 at half and 15 at a
    // quarter.
    for (const alpha_case c : {alpha_case{1.0f, 0}, alpha_case{0.5f, 10}, alpha_case{0.25f, 15}}) {
        SCOPED_TRACE(c.alpha);
        const font_style plain("Arial.ttf", 30, {1, 1, 1, c.alpha}, 0, false, {0, 0});
        const font_style shaded("Arial.ttf", 30, {1, 1, 1, c.alpha}, 0, false, {0.08f, 0.08f});
        raster a(80, 40, light), b(80, 40, light);
        a.draw("I", plain, {40, 20}, {60, 30});
        b.draw("I", shaded, {40, 20}, {60, 30});
        int darkest = 31, shadowed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (a.at(x, y) == light && b.at(x, y) != light) {
                    ++shadowed;
                    // The & 31 takes the blue field; all three fields are equal on this grey.
                    darkest = std::min(darkest, b.at(x, y) & 31);
                }
        ASSERT_GT(shadowed, 5);
        EXPECT_EQ(darkest, c.darkest);
    }
}
