// Whether the texts a picture carries can be read: the picture is drawn twice, with and without its texts,
// and each text must stand out from what lies under it (3:1, the large-text contrast rule), lie within its
// box and the picture, and keep off every other text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/media/pixel_buffer.h"
#include "platform/media/text_probe.h"

namespace test_support {

// WCAG relative luminance of a colour, 0 (black) to 1 (white).
double relative_luminance(const media::rgb_color& c);
// WCAG contrast ratio of two luminances, 1 to 21.
double contrast_ratio(double a, double b);

struct legibility {
    // The texts drawn into the picture, as the drawing calls drew them.
    std::vector<media::drawn_text> texts;
    // One line per fault, naming the text: too faint, cut by the picture's edge, drawn over another text.
    std::vector<std::string> faults;
    // One line per text whose glyphs reach past the sides of its own box, where the drawing cuts them off:
    // the text shows only in part.
    std::vector<std::string> cut;
    // The lowest contrast any text reached.
    double worst_contrast = 21;
};

// `draw` makes the picture afresh and answers it; it is called twice (texts left out, then drawn) and must
// draw the same both times. A text's pixels are those its drawing changed; they are held against the pixels
// that touch them in the drawn picture. Texts drawn at one place in several passes (an outline or a shadow
// under a face) count as one text, whose face is the last pass.
legibility check_legibility(const std::function<const media::pixel_buffer&()>& draw,
                            double minimum_contrast = 3.0);

std::string describe(const legibility& l);

}  // namespace test_support
