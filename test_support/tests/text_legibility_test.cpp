/*
 * Tests check_legibility against pictures drawn to order. The helpers are checked first on fixed
 * colours: luminance of white and black, and contrast in either order. Then each case in a table
 * is drawn into a fresh 160×60, 16-bit buffer, and the result must contain no fault, or exactly
 * one fault and/or one cut note that includes a given phrase. sample_picture draws each of its
 * lines with that line's own clip box, so the same texts can be drawn either whole or cut.
 */
#include "test_support/text_legibility.h"

#include <gtest/gtest.h>

#include "platform/media/graphics_port.h"
#include "platform/media/text_drawing.h"

namespace {

using media::pixel_rect;
using media::rgb_color;

// Channels are 16 bits wide, so 0xFFFF is full intensity.
const rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
const rgb_color black{0, 0, 0};
const rgb_color cream{0xF5F5, 0xEBEB, 0xD2D2};
const rgb_color dark_band{0x2020, 0x3030, 0x5050};

struct line {
    const char* text;
    int x, baseline;
    rgb_color colour;
    pixel_rect box{};
};

// A 16-bit picture of one background colour with a band, and lines of 14-pixel text.
struct sample_picture {
    rgb_color background;
    pixel_rect band{};
    std::vector<line> lines;

    const media::pixel_buffer& draw(media::pixel_buffer& buffer) const {
        // Each draw recreates the buffer and paints the background before the band, so the band
        // always lies on top of it.
        buffer.create(160, 60, 16);
        buffer.fill(buffer.bounds(), background);
        buffer.fill(band, dark_band);
        media::graphics_port port(&buffer);
        media::scoped_port use(&port);
        media::text_size(14);
        for (const line& l : lines) {
            // The clip is set per line before drawing; the cut cases depend on the box cutting off
            // part of the glyphs.
            port.text_clip_ = l.box;
            media::set_fore_color(l.colour);
            media::move_to(l.x, l.baseline);
            media::draw_text(l.text);
        }
        return buffer;
    }
};

}  // namespace

TEST(text_legibility, luminance_and_contrast_follow_the_published_formulas) {
    EXPECT_DOUBLE_EQ(test_support::relative_luminance(white), 1.0);
    EXPECT_DOUBLE_EQ(test_support::relative_luminance(black), 0.0);
    // (1 + 0.05) / (0 + 0.05) gives 21; the next line shows that swapping the arguments gives the
    // same ratio.
    EXPECT_DOUBLE_EQ(test_support::contrast_ratio(1.0, 0.0), 21.0);
    EXPECT_DOUBLE_EQ(test_support::contrast_ratio(0.0, 1.0), 21.0);
    // Mid grey #777777 is the lightest grey that reaches 4.5:1 on white.
    EXPECT_NEAR(test_support::contrast_ratio(1.0, test_support::relative_luminance({0x7777, 0x7777, 0x7777})),
                4.48, 0.01);
}

TEST(text_legibility, each_fault_is_named_and_a_clean_picture_has_none) {
    // Each case pairs a picture with the phrase expected in its single fault and in its single cut
    // note; a null phrase means that list must be empty.
    const struct {
        const char* name;
        sample_picture picture;
        const char* fault;          // a piece of the expected fault, or null for none
        const char* cut = nullptr;  // a piece of the expected note of a text cut by its box
    } cases[] = {
        {"white on cream", {cream, {}, {{"Sunny", 4, 20, white}}}, "\"Sunny\" stands out only"},
        {"white on a dark band", {cream, {0, 4, 160, 26}, {{"Sunny", 4, 20, white}}}, nullptr},
        {"black on cream", {cream, {}, {{"Sunny", 4, 20, black}}}, nullptr},
        {"an outline around a white face",
         {cream,
          {},
          {{"Sunny", 3, 19, black},
           {"Sunny", 5, 19, black},
           {"Sunny", 3, 21, black},
           {"Sunny", 5, 21, black},
           {"Sunny", 4, 20, white}}},
         nullptr},
        {"a face the colour of what it is drawn on",
         {cream, {}, {{"Sunny", 4, 20, cream}}},
         "stands out only"},
        {"past the right edge",
         {cream, {}, {{"Papua New Guinea", 100, 20, black}}},
         "runs past the picture's edge"},
        {"one text over the next",
         {cream, {}, {{"Papua New Guinea", 4, 20, black}, {"Visibility", 60, 22, black}}},
         "\"Papua New Guinea\" is drawn over \"Visibility\""},
        {"the same texts cut to their boxes",
         {cream,
          {},
          {{"Papua New Guinea", 4, 20, black, {0, 0, 56, 60}},
           {"Visibility", 60, 22, black, {58, 0, 160, 60}}}},
         nullptr,
         "\"Papua New Guinea\" loses"},
        {"a text whose box holds it whole", {cream, {}, {{"Guinea", 4, 20, black, {0, 0, 80, 60}}}}, nullptr},
        {"a text cut at its box's left side",
         {cream, {}, {{"Guinea", 4, 20, black, {20, 0, 160, 60}}}},
         nullptr,
         "\"Guinea\" loses"},
    };
    for (const auto& c : cases) {
        media::pixel_buffer buffer;
        // check_legibility receives a drawing callback rather than a finished picture; the lambda
        // draws into this case's buffer and returns it.
        const auto result = test_support::check_legibility(
            [&]() -> const media::pixel_buffer& { return c.picture.draw(buffer); });
        // Every line counts as a text seen, whether it passes or not, so the outline case with its
        // five lines must report five texts.
        EXPECT_EQ(result.texts.size(), c.picture.lines.size())
            << c.name << ": every text is seen, passes too";
        if (!c.fault) {
            EXPECT_TRUE(result.faults.empty()) << c.name << ": " << test_support::describe(result);
        } else {
            // An ASSERT failure ends the whole test, not just this case, before faults[0] is read.
            ASSERT_EQ(result.faults.size(), 1u) << c.name << ": " << test_support::describe(result);
            EXPECT_NE(result.faults[0].find(c.fault), std::string::npos)
                << c.name << ": " << result.faults[0];
        }
        if (!c.cut) {
            EXPECT_TRUE(result.cut.empty()) << c.name << ": " << test_support::describe(result);
        } else {
            // As with faults, the cut count is asserted before cut[0] is read.
            ASSERT_EQ(result.cut.size(), 1u) << c.name << ": " << test_support::describe(result);
            EXPECT_NE(result.cut[0].find(c.cut), std::string::npos) << c.name << ": " << result.cut[0];
        }
    }
}
