#include "engine/grid_labels.h"

#include <boost/format.hpp>
#include <cmath>

#include "engine/camera_state.h"
#include "engine/view_controls.h"
#include "store/app_settings.h"

namespace {

std::vector<std::string> label_names;

constexpr double min_lon_step = 30;
constexpr double min_lat_step = 10;

std::string degrees_text(double value) {
    return (boost::format("%1%") % std::fabs(value)).str();
}

}  // namespace

double grid_label_lon_step(double lon_delta) {
    return lon_delta >= min_lon_step ? lon_delta : min_lon_step;
}

double grid_label_lat_step(double lat_delta) {
    return lat_delta >= min_lat_step ? lat_delta : min_lat_step;
}

std::vector<grid_label> make_grid_labels(double lon_delta, double lat_delta) {
    std::vector<grid_label> labels;
    const double lon_step = grid_label_lon_step(lon_delta);
    const double lat_step = grid_label_lat_step(lat_delta);
    // Counted from the start, so that a step adds no rounding from one label to the next. 180 is the
    // meridian of -180: a label there would print a second "180" over the first.
    for (int i = 0; - 180 + i * lon_step < 180; ++i) {
        const double longitude = -180 + i * lon_step;
        labels.push_back({degrees_text(longitude), {longitude, 0}});
    }
    for (int i = 0; - 90 + i * lat_step <= 90; ++i) {
        const double latitude = -90 + i * lat_step;
        if (latitude == 0) continue;
        labels.push_back({degrees_text(latitude), {180, latitude}});
    }
    return labels;
}

const std::vector<std::string>& grid_label_names() {
    return label_names;
}

void build_grid_labels() {
    // The database reset starts the engine again: one set of labels, however often they are built.
    clear_grid_labels();
    for (const grid_label& label : make_grid_labels(grid_lon_delta, grid_lat_delta))
        label_names.push_back(current_controls().add_grid_label_icon(label.position, label.text));
    redraw_needed = true;
}

void clear_grid_labels() {
    for (const std::string& name : label_names)
        current_controls().remove_icon(name);
    label_names.clear();
    redraw_needed = true;
}
