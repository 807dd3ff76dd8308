/*
 * Measures and draws multi-line text through the media text calls, splitting it at line feeds and
 * placing each line by the style's anchor flags. apply makes the style current on whatever port is
 * current and reads ascent and descent, which measure and draw_passes use as the line height.
 * measure works on a private scratch image, so measuring never draws on the caller's port, while
 * draw_passes draws into the caller's current port. draw_text_aligned draws one run at a baseline
 * inside a rect under a temporary text clip. Each of these holds image_mutex around its port work.
 */
#include "imaging/text_style.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/media/text_drawing.h"

namespace {

// Offset and length of one line within the text, without its line feed.
struct line_span {
    std::size_t start;
    std::size_t length;
};

// The runs between line feeds; an empty text is one empty line.
std::vector<line_span> split_lines(const std::string& text) {
    std::vector<line_span> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // No further line feed: the rest is the last line, so "a\nbc" gives {0,1} and {2,2}, and
        // "a\n" gives {0,1} and an empty {2,0} that still counts toward the height.
        if (end == std::string::npos) {
            lines.push_back({start, text.size() - start});
            return lines;
        }
        lines.push_back({start, end - start});
        start = end + 1;
    }
}

// Made on first use and never freed, so the reference stays valid for the program's life; 10 x 10
// is enough because measuring only needs a port with the font set, not room for the text.
offscreen_image& scratch_image() {
    static offscreen_image* image = [] {
        auto* made = new offscreen_image;
        made->create_blank({10, 10}, 8, {0, 0, 0});
        return made;
    }();
    return *image;
}

}  // namespace

void text_style::apply() {
    media::text_font(font_id);
    media::text_face(face);
    media::text_mode(1);
    media::text_size(size);
    media::set_fore_color(colour);
    // Read after face and size are set, so the metrics belong to this style.
    const media::font_metrics metrics = media::get_font_metrics();
    ascent = metrics.ascent;
    descent = metrics.descent;
}

point text_style::measure(const std::string& text) {
    offscreen_image& scratch = scratch_image();
    std::lock_guard lock(image_mutex);
    // The scratch image is the port for this call, so measuring leaves the caller's port
    // untouched.
    port_guard guard(scratch);
    apply();
    const auto lines = split_lines(text);
    int width = 0;
    for (const auto& line : lines)
        width = std::max(width, media::text_width(std::string_view(text).substr(line.start, line.length)));
    // Two lines with ascent 9 and descent 3 give a height of 2 × 12 = 24.
    return {width, static_cast<int>(lines.size()) * (ascent + descent)};
}

std::unique_ptr<offscreen_image> text_style::new_canvas(const std::string& text, int depth, point margin,
                                                        const media::rgb_color& background) {
    // The margin is added to both width and height of the measured text.
    const point extent = measure(text) + margin;
    auto canvas = std::make_unique<offscreen_image>();
    canvas->create_blank(extent, depth, background);
    return canvas;
}

void text_style::draw(const std::string& text, point area, point origin) {
    const text_pass pass{colour, origin};
    draw_passes(text, area, {&pass, 1});
}

void text_style::draw_passes(const std::string& text, point area, std::span<const text_pass> passes) {
    // No port is chosen here: the lines go into whatever port the caller made current.
    std::lock_guard lock(image_mutex);
    apply();
    const int line_height = ascent + descent;
    const auto lines = split_lines(text);
    const int total = static_cast<int>(lines.size()) * line_height;
    int offset = 0;
    // Area height 40 and total 24: centred gives offset (40 − 24) / 2 = 8, bottom-anchored gives
    // 16, otherwise 0.
    if ((alignment & anchor_top) && (alignment & anchor_bottom)) {
        offset = (area.y - total) / 2;
    } else if (alignment & anchor_bottom) {
        offset = area.y - total;
    }
    struct placed_line {
        std::string_view text;
        point at;
    };
    std::vector<placed_line> placed;
    placed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = std::string_view(text).substr(lines[i].start, lines[i].length);
        const int width = media::text_width(line);
        // Each baseline sits descent above the bottom of its line slot: with line height 12,
        // descent 3 and offset 8, the first baseline is at 17.
        const int y = static_cast<int>(i + 1) * line_height + offset - descent;
        int x = 1;
        if ((alignment & anchor_left) && (alignment & anchor_right)) {
            // Area width 100, line width 40: centred x is (100 − 40 − 1) / 2 + 1 = 30;
            // right-anchored x is 59, keeping one pixel free at the right as x = 1 does at the
            // left.
            x = (area.x - width - 1) / 2 + 1;
        } else if (alignment & anchor_right) {
            x = area.x - width - 1;
        }
        placed.push_back({line, {x, y}});
    }
    // Passes are the outer loop, so each pass draws every line before the next one starts and
    // later passes lie on top of earlier ones.
    for (const text_pass& pass : passes) {
        media::set_fore_color(pass.colour);
        for (const placed_line& line : placed) {
            media::move_to(pass.origin.x + line.at.x, pass.origin.y + line.at.y);
            media::draw_text(line.text);
        }
    }
}

void offscreen_image::draw_text_aligned(const std::string& text, const text_style& style, const rect& area) {
    // A copy, because measure and apply overwrite its ascent and descent.
    text_style s = style;
    const point measured = s.measure(text);
    const int w = measured.x, h = measured.y;
    const int rw = area.right - area.left, rh = area.bottom - area.top;
    const int a = s.alignment;
    // With one line of ascent 9 and descent 3, h is 12 and the top-anchored baseline is at
    // area.top + 8.
    int x = area.left, y = area.top + h - s.descent - 1;
    if ((a & anchor_left) && (a & anchor_right)) {
        x = area.left + (rw - w) / 2;
    } else if (a & anchor_right) {
        x = area.right - w;
    }
    // y is the baseline: centred text keeps the top-anchored baseline offset, moved down by half the room.
    if ((a & anchor_top) && (a & anchor_bottom)) {
        y = area.top + (rh - h) / 2 + h - s.descent - 1;
    } else if (a & anchor_bottom) {
        y = area.bottom - s.descent - 1;
    }
    // A box with no width draws nothing; this is checked before the lock is taken.
    if (rw <= 0) return;
    std::lock_guard lock(image_mutex);
    port_guard guard(*this);
    s.apply();
    // A text longer than its box is cut at the box's sides, so it never runs into the next text; its own
    // line keeps its whole height, so no ascender or descender is lost to a box drawn a little low.
    media::graphics_port* drawing = port();
    if (!drawing) return;
    // The port's own text clip is restored after drawing, so later text on this port is clipped as
    // before.
    const media::pixel_rect outer = drawing->text_clip_;
    drawing->text_clip_ = {area.left, std::min(area.top, y - s.ascent), area.right,
                           std::max(area.bottom, y + s.descent + 1)};
    media::move_to(x, y);
    media::draw_text(text);
    drawing->text_clip_ = outer;
}
