// Measuring and drawing one line of Windows-1252 text into a port with FreeType: every font number draws
// with the sans-serif stand-in, in the port's size, face and foreground colour.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/media/graphics_port.h"

namespace media {

struct font_metrics {
    int ascent = 0;
    int descent = 0;
    int leading = 0;
    int widest = 0;
};

// The text settings of the current port.
void text_font(int font_id);
void text_face(int face_bits);
void text_size(int size);
void text_mode(int mode);

// Metrics and widths for the current port's text settings (defaults without a port).
font_metrics get_font_metrics();
int text_width(std::string_view text);
// Draws at the pen (the baseline's left end) and moves the pen right by the text's width. Glyph coverage
// is blended with the foreground colour; the background is left as it is.
void draw_text(std::string_view text);

// The same with explicit settings, usable without a port.
font_metrics get_font_metrics(int font_id, int face, int size);
int text_width(int font_id, int face, int size, std::string_view text);
void draw_text(pixel_buffer& buffer, int font_id, int face, int size, const rgb_color& color, int x,
               int baseline, std::string_view text);

// Releases every face and the FreeType library of the drawing calls; they are made again on the next use.
void release_text_fonts();

}  // namespace media
