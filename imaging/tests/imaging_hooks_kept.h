// Keeps every hook the in-view controls call, the data-layer registry and the place services for the life of
// a test.
#pragma once

#include "foundation/tests/kept_values.h"
#include "imaging/data_layer.h"
#include "imaging/hooks.h"
#include "imaging/place_services.h"

class imaging_hooks_kept : public kept_values {
  public:
    imaging_hooks_kept() {
        namespace h = imaging_hooks;
        keep(h::zoom_position, h::vector_to_screen, h::latlon_to_screen, h::set_camera_altitude,
             h::set_auto_rotation_speed, h::update_zoom_position, h::request_redraw, h::set_tool_mode,
             h::set_day_night_shading, h::set_stars_visible, h::set_overlay_flag, h::build_grid_labels,
             h::clear_grid_labels);
        keep(data_layers(), places());
    }
};
