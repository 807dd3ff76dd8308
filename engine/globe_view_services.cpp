/*
 * Forwards each view_services call to engine globals: the camera and zoom variables, the earth
 * state's globe for the projections, the redraw flags and the display-switch and grid-label
 * functions. Only the tool mode goes to the view held by reference.
 */
#include "engine/globe_view_services.h"

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "engine/globe.h"
#include "engine/grid_labels.h"
#include "engine/view_interface.h"

int globe_view_services::zoom_position() const {
    return ::zoom_position;
}

bool globe_view_services::vector_to_screen(double angle, double axis_distance, double height, int& px,
                                           int& py, double& depth) const {
    earth_state* state = earth_state::existing();
    // With no earth state both projections return false without writing px, py or depth; this one
    // packs its three numbers into a dvec3 for the globe.
    return state && state->the_globe().vector_to_screen(dvec3{angle, axis_distance, height}, px, py, depth);
}

bool globe_view_services::latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                                           double& depth) const {
    return earth_state::existing() && globe_latlon_to_screen(longitude, latitude, radius, px, py, depth);
}

void globe_view_services::set_camera_altitude(double altitude) {
    // clamp_camera is given the current rotation and tilt so the altitude is checked against them;
    // only the clamped altitude is kept, and rotation and tilt are left unchanged.
    camera_altitude = clamp_camera(camera_rotation, camera_tilt, altitude).altitude;
}

void globe_view_services::set_auto_rotation_speed(double speed) {
    ::set_auto_rotation_speed(speed);
}

void globe_view_services::update_zoom_position() {
    altitude_to_zoom_position();
}

void globe_view_services::request_redraw(bool full) {
    (full ? full_redraw_needed : redraw_needed) = true;
}

void globe_view_services::set_tool_mode(view_tool tool) {
    view_.set_tool_mode(tool);
}

void globe_view_services::set_day_night_shading(bool on) {
    ::set_day_night_shading(on);
}

void globe_view_services::set_stars_visible(bool on) {
    ::set_stars_visible(on);
}

void globe_view_services::set_overlay_flag(int bit, bool on) {
    ::set_overlay_flag(bit, on);
}

void globe_view_services::build_grid_labels() {
    ::build_grid_labels();
}

void globe_view_services::clear_grid_labels() {
    ::clear_grid_labels();
}
