// Text styles of the drawing calls: font, size, face, colour and alignment, with measuring and drawing of
// multi-line text into the current port.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "foundation/geometry.h"
#include "imaging/offscreen_image.h"

// Anchor flags of text, sprite and panel placement: left and right together centre, top and bottom
// together put the block in the middle.
enum anchor_flags { anchor_left = 1, anchor_right = 2, anchor_top = 16, anchor_bottom = 32 };

// One drawing of a text: its colour and the origin it is moved by.
struct text_pass {
    rgb_color colour;
    point origin;
};

// A value, copied freely. ascent and descent are only valid after apply.
struct text_style {
    int size = 0;
    int face = 0;  // style bits: 1 bold, 2 italic, 4 underlined
    int alignment = 0;
    rgb_color colour;
    int font_id = 0;  // 1 is the application font of the controls
    int ascent = 0;
    int descent = 0;

    text_style() = default;
    text_style(int font, int point_size, const rgb_color& text_colour, int anchor)
        : size(point_size), alignment(anchor), colour(text_colour), font_id(font) {}

    // Makes the style current on the current port and reads the font's ascent and descent. The caller
    // holds image_mutex.
    void apply();
    // Width of the widest line and the height of all lines; lines are split at line feeds.
    point measure(const std::string& text);
    // A blank image of the measured size plus the margin, erased to the background (black unless given);
    // the text is not drawn.
    std::unique_ptr<offscreen_image> new_canvas(const std::string& text, int depth, point margin,
                                                const media::rgb_color& background = {0, 0, 0});
    // Draws the lines into the current port, placed in an area of the given size by the alignment and
    // moved by the origin.
    void draw(const std::string& text, point area, point origin);
    // The text drawn once per pass in order, in the pass's colour and moved by its origin, as many calls of
    // draw would; the lines are laid out once for all passes.
    void draw_passes(const std::string& text, point area, std::span<const text_pass> passes);
};
