// The city labels on the globe as a screenshot shows them, and whether they keep apart: each label is one
// line of outlined yellow text, so ink that is taller than a line or wider than any label is labels run
// into each other.
#pragma once

#include <string>
#include <vector>

#include "x_session.h"

namespace gui_test {

// The labels' yellow text in the area (red and green alike and no blue, which neither the suns of the
// weather icons, the lit land nor the stars are, with its black outline beside it), in pieces of ink joined
// across the gaps between letters and words. A label makes one piece, or two where its city's icon covers
// its middle; labels that overlap or touch make one piece together. Specks of a few pixels are left out.
std::vector<screen_rect> label_pieces(const screenshot& shot, const screen_rect& area);

// The largest one label can be: a line of its text high, and as wide as the longest label.
struct label_limits {
    int line_height = 0;
    int widest = 0;
};

// The pieces that are no single label, described; empty when every label keeps apart from the others.
std::string labels_run_together(const std::vector<screen_rect>& pieces, const label_limits& limits);

}  // namespace gui_test
