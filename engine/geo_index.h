// A coarse spatial index of coded places (cities, observation points) for nearest-place searches: a fixed
// number of cells, each an ordered list of entries.
#pragma once

#include <array>
#include <string>
#include <vector>

struct geo_entry {
    char code[9] = {};           // up to 8 characters and the terminator
    double x = 0, y = 0, z = 0;  // unit vector of the position
};

class geo_index {
  public:
    explicit geo_index(int cells);

    // Cell covering a position in degrees, or -1 when no cell covers it.
    int cell_of(double latitude, double longitude) const;

    // Appends the place to its cell; answers the cell, or -1 (nothing stored) when no cell covers it.
    int insert(double latitude, double longitude, const std::string& code);

    // Removes every entry with the code from every cell, keeping the others in order.
    void remove(const std::string& code);
    void clear();

    int cell_count() const { return static_cast<int>(cells_.size()); }
    const std::vector<geo_entry>& cell(int index) const { return cells_.at(static_cast<std::size_t>(index)); }

  private:
    std::vector<std::vector<geo_entry>> cells_;
};

// Index of every city, searched for the nearest city to a point.
extern geo_index city_index;

// (cos lat cos lon, sin lat, cos lat sin lon) for a position in radians.
std::array<double, 3> latlon_to_unit_vector(double latitude, double longitude);
