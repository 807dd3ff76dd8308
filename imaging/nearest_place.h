// The great-circle nearest-place search over a place index: any index with cell_of (latitude, longitude),
// cell_count and cell (i) holding entries of a code and a unit vector.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/place_match.h"

inline constexpr double earth_radius_metres = 6378137.0;

// The entry of the position's cell nearest to it (longitude, then latitude, in degrees) and nearer than the
// maximum distance in metres; empty when there is none. An entry within 1 m ends the search.
template <class Index>
place_match nearest_place(const Index& index, double longitude, double latitude, double max_distance) {
    place_match result;
    const double rad = 3.14159265358979323846 / 180.0;
    const double lat = latitude * rad, lon = longitude * rad;
    const double ux = std::cos(lat) * std::cos(lon), uy = std::sin(lat), uz = std::cos(lat) * std::sin(lon);
    double best = std::numeric_limits<double>::max();
    const int cell = index.cell_of(latitude, longitude);
    if (cell < 0 || cell >= index.cell_count()) return result;
    for (const auto& entry : index.cell(cell)) {
        // Rounding can push the product of two unit vectors past 1, where acos has no value.
        const double dot = std::clamp(ux * entry.x + uy * entry.y + uz * entry.z, -1.0, 1.0);
        const double distance = std::acos(dot) * earth_radius_metres;
        if (distance < max_distance && distance < best) {
            best = distance;
            std::memcpy(result.code, entry.code, sizeof result.code - 1);
            result.code[sizeof result.code - 1] = '\0';
            result.x = entry.x;
            result.y = entry.y;
            result.z = entry.z;
            if (distance < 1.0) break;
        }
    }
    return result;
}
