/*
 * Builds the grid as lat_lon polylines and draws them. grid_line_step picks each spacing,
 * for_steps walks from one bound to the other, and grid_meridians and grid_parallels produce the
 * lines. draw_grid_lines sets the pen from grid_color, passes each line through draw_geo_polyline,
 * then draws five fixed circles in their own colours.
 */
#include "engine/grid_lines.h"

#include "engine/grid_labels.h"
#include "engine/waypoint_path.h"
#include "platform/media/graphics_port.h"
#include "store/app_settings.h"

namespace {

// More lines than this would only paint the view over; it also bounds the work for absurd spacings.
constexpr int max_lines = 3600;

media::rgb_color channel_colour(float red, float green, float blue) {
    auto channel = [](float v) {
        // !(v >= 0) also turns NaN into 0; 0.5 becomes 32767.
        if (!(v >= 0)) v = 0;
        if (v > 1) v = 1;
        return static_cast<std::uint16_t>(v * 65535);
    };
    return {channel(red), channel(green), channel(blue)};
}

// from, from + step, ... up to and including to, counted so that rounding never adds up.
template <class Fn>
void for_steps(double from, double to, double step, Fn fn) {
    // i stops at max_lines, so at most 3601 values: with step 0.001 from -180 the walk ends at
    // -176.4.
    for (int i = 0; i <= max_lines && from + i * step <= to; ++i)
        fn(from + i * step);
}

}  // namespace

double grid_line_step(double delta, double fallback) {
    return delta > 0 ? delta : fallback;
}

std::vector<lat_lon> grid_parallel(double latitude) {
    std::vector<lat_lon> line;
    // Both ends are included: 49 points, with -180 and 180 closing the circle.
    for_steps(-180, 180, 7.5, [&](double lon) { line.push_back({lon, latitude}); });
    return line;
}

std::vector<std::vector<lat_lon>> grid_meridians(double lon_delta, double lat_delta) {
    // grid_label_lon_step(0) and grid_label_lat_step(0) return the labels' minimums, 30 and 10,
    // used as fallbacks.
    const double lon_step = grid_line_step(lon_delta, grid_label_lon_step(0));
    const double lat_step = grid_line_step(lat_delta, grid_label_lat_step(0));
    std::vector<std::vector<lat_lon>> lines;
    for_steps(-180, 180, lon_step, [&](double lon) {
        std::vector<lat_lon> line;
        // Each meridian stops one lat_step short of each pole, with a point every 10 degrees:
        // lat_step 10 gives -80 to 80, 17 points.
        for_steps(lat_step - 90, 90 - lat_step, 10, [&](double lat) { line.push_back({lon, lat}); });
        lines.push_back(std::move(line));
    });
    return lines;
}

std::vector<std::vector<lat_lon>> grid_parallels(double lat_delta) {
    const double lat_step = grid_line_step(lat_delta, grid_label_lat_step(0));
    std::vector<std::vector<lat_lon>> lines;
    // The poles are skipped: lat_step 30 gives -60, -30, 0, 30 and 60.
    for_steps(lat_step - 90, 90 - lat_step, lat_step,
              [&](double lat) { lines.push_back(grid_parallel(lat)); });
    return lines;
}

void draw_grid_lines(point view) {
    // The clip reaches 1000 pixels beyond each edge of the view.
    const rect clip(-1000, -1000, view.x + 1000, view.y + 1000);
    media::set_fore_color(channel_colour(grid_color.red, grid_color.green, grid_color.blue));
    for (const auto& line : grid_meridians(grid_lon_delta, grid_lat_delta))
        draw_geo_polyline(line, &clip);
    for (const auto& line : grid_parallels(grid_lat_delta))
        draw_geo_polyline(line, &clip);
    struct circle {
        double latitude;
        media::rgb_color colour;
    };
    static constexpr circle circles[] = {{0, {65535, 0, 0}},
                                         {23.5, {65280, 37888, 8192}},
                                         {-23.5, {65280, 37888, 8192}},
                                         {66.5, {0, 65535, 65535}},
                                         {-66.5, {0, 65535, 65535}}};
    // Each circle sets its own colour before drawing, so the grid colour is gone once this loop
    // runs.
    for (const circle& c : circles) {
        media::set_fore_color(c.colour);
        draw_geo_polyline(grid_parallel(c.latitude), &clip);
    }
}
