// The degree numbers of the latitude/longitude grid: text labels pinned to the globe along the equator
// (longitudes) and the 180th meridian (latitudes), kept as map icons.
#pragma once

#include <string>
#include <vector>

#include "foundation/math.h"

struct grid_label {
    std::string text;
    lat_lon position;  // longitude, latitude in degrees
};

// Label spacings: the setting, raised to the smallest spacing the labels use (also when it is not a number).
double grid_label_lon_step(double lon_delta);
double grid_label_lat_step(double lat_delta);

// The labels for the spacings, in the order they are made: longitudes from -180 up to but without 180 (the
// same meridian), then latitudes from -90 to 90 without 0. Each grid point carries one label.
std::vector<grid_label> make_grid_labels(double lon_delta, double lat_delta);

// Names of the map icons made for the labels, in creation order.
const std::vector<std::string>& grid_label_names();

// Makes the labels for the "grid_lon_delta" and "grid_lat_delta" settings in place of any made before.
void build_grid_labels();
void clear_grid_labels();
