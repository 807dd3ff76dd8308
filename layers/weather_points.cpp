#include "layers/weather_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "imaging/nearest_place.h"

namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

// Rounding in the products and in the latitudes is far below this; a point the band leaves out is
// therefore always farther than one already found, never as near.
constexpr double band_margin = 1e-6;

std::array<double, 3> unit_of(double latitude, double longitude) {
    return latlon_to_unit_vector(latitude * degree, longitude * degree);
}

double dot_with(const std::array<double, 3>& u, const geo_entry& e) {
    return u[0] * e.x + u[1] * e.y + u[2] * e.z;
}

double latitude_of(double x, double y, double z) {
    return std::atan2(y, std::hypot(x, z));
}

place_match match_within(const geo_entry* best, double best_dot, double max_metres) {
    place_match result;
    // Only the nearest point needs its distance.
    if (!best || std::acos(std::clamp(best_dot, -1.0, 1.0)) * earth_radius_metres >= max_metres)
        return result;
    std::memcpy(result.code, best->code, sizeof result.code - 1);
    result.x = best->x;
    result.y = best->y;
    result.z = best->z;
    return result;
}

}  // namespace

place_match nearest_point(const geo_index& index, double latitude, double longitude, double max_metres) {
    const int cell = index.cell_of(latitude, longitude);
    if (cell < 0 || cell >= index.cell_count()) return {};
    const auto u = unit_of(latitude, longitude);
    // The nearest point has the largest dot product.
    const geo_entry* best = nullptr;
    double best_dot = -2;
    for (const geo_entry& e : index.cell(cell)) {
        const double dot = dot_with(u, e);
        if (dot > best_dot) {
            best_dot = dot;
            best = &e;
        }
    }
    return match_within(best, best_dot, max_metres);
}

sorted_points::sorted_points(const geo_index& index) : index_(index) {
    cells_.resize(static_cast<std::size_t>(index.cell_count()));
    for (int c = 0; c < index.cell_count(); ++c) {
        auto& sorted = cells_[static_cast<std::size_t>(c)];
        const auto& places = index.cell(c);
        sorted.reserve(places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            const geo_entry& e = places[i];
            const double latitude = latitude_of(e.x, e.y, e.z);
            if (!std::isfinite(latitude)) scan_ = true;
            sorted.push_back({latitude, i, &e});
        }
        if (!scan_)
            std::sort(sorted.begin(), sorted.end(),
                      [](const entry& a, const entry& b) { return a.latitude < b.latitude; });
    }
}

place_match sorted_points::nearest(double latitude, double longitude, double max_metres) {
    const int cell = index_.cell_of(latitude, longitude);
    if (cell < 0 || cell >= index_.cell_count()) return {};
    if (last_ && last_->latitude == latitude && last_->longitude == longitude)
        return match_within(last_->best, last_->best_dot, max_metres);
    const auto u = unit_of(latitude, longitude);
    const double q = latitude_of(u[0], u[1], u[2]);
    if (scan_ || !std::isfinite(q) || std::isnan(max_metres))
        return nearest_point(index_, latitude, longitude, max_metres);

    // No point is nearer along the globe than it is in latitude, so the search walks outward from the
    // query's latitude and stops where the band can hold nothing nearer than the best so far. The nearest
    // point is found whatever its distance, so that the answer serves any maximum.
    const auto& sorted = cells_[static_cast<std::size_t>(cell)];
    double band = HUGE_VAL;
    const geo_entry* best = nullptr;
    double best_dot = -2;
    std::size_t best_order = std::numeric_limits<std::size_t>::max();
    auto consider = [&](const entry& e) {
        const double dot = dot_with(u, *e.place);
        if (dot > best_dot || (dot == best_dot && e.order < best_order)) {
            best_dot = dot;
            best = e.place;
            best_order = e.order;
            band = std::acos(std::clamp(best_dot, -1.0, 1.0)) + band_margin;
        }
    };
    auto up = std::lower_bound(sorted.begin(), sorted.end(), q,
                               [](const entry& e, double value) { return e.latitude < value; });
    auto down = up;
    while (up != sorted.end() || down != sorted.begin()) {
        const double above = up == sorted.end() ? HUGE_VAL : up->latitude - q;
        const double below = down == sorted.begin() ? HUGE_VAL : q - std::prev(down)->latitude;
        if (std::min(above, below) > band) break;
        if (above <= below)
            consider(*up++);
        else
            consider(*--down);
    }
    last_ = last_answer{latitude, longitude, best, best_dot};
    return match_within(best, best_dot, max_metres);
}
