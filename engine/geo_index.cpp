/*
 * Sorts coded points into a fixed grid of latitude and longitude cells and stores each one as its
 * unit vector on the sphere. The shared city_index has 64 cells, which is 4 rows of 16 columns.
 */
#include "engine/geo_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

geo_index city_index(64);

std::array<double, 3> latlon_to_unit_vector(double latitude, double longitude) {
    return {std::cos(latitude) * std::cos(longitude), std::sin(latitude),
            std::cos(latitude) * std::sin(longitude)};
}

geo_index::geo_index(int cells) {
    // Either 1 cell, or 4 rows with cells / 4 columns each; for example, 6 cells are refused.
    if (cells < 1 || (cells != 1 && cells % 4 != 0)) throw std::invalid_argument("geo_index: bad cell count");
    cells_.resize(static_cast<std::size_t>(cells));
}

int geo_index::cell_of(double latitude, double longitude) const {
    int n = cell_count();
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return -1;
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) return -1;
    if (n == 1) return 0;
    // With 4 cells the grid is quadrants: south-west 0, south-east 1, north-west 2, north-east 3.
    if (n == 4) return 2 * (latitude >= 0) + (longitude >= 0);
    int columns = n / 4;
    int row = static_cast<int>(std::floor((90 - latitude) * 4 / 180));
    // With 64 cells, latitude 48.8 and longitude 2.3 give row floor(41.2 × 4 / 180) = 0 and column
    // floor(182.3 × 16 / 360) = 8, so cell 8.
    int column = static_cast<int>(std::floor((longitude + 180) * columns / 360));
    // Longitude 180 is the meridian of -180: it belongs to the first column, not to the next row's.
    if (column == columns) column = 0;
    if (row < 0 || row >= 4) return -1;
    return row * columns + column;
}

int geo_index::insert(double latitude, double longitude, const std::string& code) {
    int c = cell_of(latitude, longitude);
    if (c < 0 || c >= cell_count()) return -1;
    geo_entry e;
    // Codes longer than the field are cut short to fit it.
    std::strncpy(e.code, code.c_str(), sizeof e.code - 1);
    constexpr double deg = 3.14159265358979323846 / 180;
    // y is the polar axis: latitude 0 and longitude 90 give (0, 0, 1).
    auto v = latlon_to_unit_vector(latitude * deg, longitude * deg);
    e.x = v[0];
    e.y = v[1];
    e.z = v[2];
    cells_[static_cast<std::size_t>(c)].push_back(e);
    return c;
}

void geo_index::remove(const std::string& code) {
    // Only the first 8 characters of the key are compared, and every matching entry in every cell
    // goes, duplicates included.
    std::string key = code.substr(0, 8);
    for (auto& cell : cells_) {
        std::erase_if(cell, [&](const geo_entry& e) { return key == e.code; });
    }
}

void geo_index::clear() {
    // The cells are emptied but their count stays the same.
    for (auto& cell : cells_)
        cell.clear();
}
