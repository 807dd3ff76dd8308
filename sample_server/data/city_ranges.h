// How far out each sample city's label shows on the globe: a few large cities of every part of the world
// from the whole globe's zoom, more as the globe comes nearer, each chosen only where its label keeps clear
// of those already shown at that zoom.
#pragma once

#include <vector>

#include "sample_server/data/geography.h"

namespace sample {

// The display ranges that a city may take, farthest first: the cities of the world list may show from the
// first, the capitals from the second, the first city of each state from the third, any city from the
// fourth. A city that none of them takes shows only from the nearest range.
inline constexpr int display_ranges[] = {500, 250, 120, 60};
inline constexpr int nearest_range = 30;

// The label box that the data give a city, in pixels, as the program draws the label: its name and the
// temperature after it, with the outline.
struct label_box {
    double half_width = 0;
    double height = 0;
};
label_box label_box_of(const city_record& city);

// Where a city's label stands on the screen, in pixels from the view's centre, when the globe at that zoom
// position faces the equator at the longitude given, in a view 680 pixels high (the globe's size grows
// with the view's height; most windows are taller).
struct screen_point {
    double x = 0, y = 0;
};
screen_point label_place(const city_record& city, int zoom_position, double facing_longitude);

// Whether the two labels meet (with a few pixels' margin) on a globe at the zoom position that faces the
// equator between them, or up to 60 degrees east or west of there, where they are seen at a slant.
bool labels_meet(const city_record& a, const city_record& b, int zoom_position);

// Gives every city its range: the cities of the world list first, in its order, then the capitals, then
// the first city of each state, then the others, each in the list's order; each city takes the farthest
// range open to it at whose zoom its label meets none of the labels already shown there.
void assign_display_ranges(std::vector<city_record>& cities);

}  // namespace sample
