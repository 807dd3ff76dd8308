// Nearest-point searches over the weather layer's place indexes. A rebuild of the city icons asks thousands
// of times; the sorted form answers each by looking only at the band of latitudes that can hold a nearer
// point, and always gives the entry the plain scan gives.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/geo_index.h"
#include "imaging/place_match.h"

// The entry of the index nearest to the point (degrees) whose great-circle distance is below the maximum;
// empty when none is. Among equally near entries the first of the cell wins.
place_match nearest_point(const geo_index& index, double latitude, double longitude, double max_metres);

// The entries of an index ordered by latitude, for the same answers as nearest_point. It reads the
// index's entries in place, so it holds only while the index is neither changed nor destroyed. It
// remembers the last place asked about, which a city's icon and label ask about in turn with different
// distances; one thread only.
class sorted_points {
  public:
    explicit sorted_points(const geo_index& index);

    place_match nearest(double latitude, double longitude, double max_metres);

  private:
    struct entry {
        double latitude;    // radians, from the entry's unit vector
        std::size_t order;  // place in its cell, which settles ties as the scan does
        const geo_entry* place;
    };

    const geo_index& index_;
    std::vector<std::vector<entry>> cells_;
    // An entry without a finite position has no place in the order; the plain scan answers then.
    bool scan_ = false;

    // The nearest entry at any distance to the last place asked about.
    struct last_answer {
        double latitude, longitude;
        const geo_entry* best;
        double best_dot;
    };
    std::optional<last_answer> last_;
};
