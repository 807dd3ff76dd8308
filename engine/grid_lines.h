// The latitude/longitude grid drawn over the composed globe: meridians and parallels at the settings'
// spacings in the grid colour, the equator, the tropics and the polar circles in their own colours.
#pragma once

#include <vector>

#include "foundation/geometry.h"
#include "foundation/math.h"

// The spacing the lines use: the setting, or the labels' smallest spacing when the setting is 0 or below
// or not a number (settings are user-editable).
double grid_line_step(double delta, double fallback);

// The polylines of the grid for the spacings: meridians, then parallels (without the special circles).
std::vector<std::vector<lat_lon>> grid_meridians(double lon_delta, double lat_delta);
std::vector<std::vector<lat_lon>> grid_parallels(double lat_delta);
std::vector<lat_lon> grid_parallel(double latitude);

// Draws the grid into the current port for a view of the size, from the "grid_color", "grid_lon_delta"
// and "grid_lat_delta" settings.
void draw_grid_lines(point view);
