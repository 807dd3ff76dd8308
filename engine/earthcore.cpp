/*
 * A single engine core registers itself in core_instance, shows the wait cursor and the splash
 * text, and runs earth::initialize. The member calls forward to the view when there is one and
 * otherwise do nothing or return false. The static activate and deactivate find the core through
 * instance() and reach the earth state only through existing(), so they never create it.
 */
#include "engine/earthcore.h"

#include <cstdint>

#include "engine/camera_state.h"
#include "engine/earth_initialize.h"
#include "engine/earth_state.h"
#include "engine/view_interface.h"
#include "foundation/log.h"
#include "imaging/sprite.h"
#include "platform/os/cursor.h"
#include "store/splash_status.h"

namespace {

earthcore* core_instance = nullptr;

}  // namespace

earthcore::earthcore(std::unique_ptr<view_interface> view) : view_(std::move(view)) {
    // Set before earth::initialize runs, so instance() already returns this core during it.
    core_instance = this;
    log_line("earthcore()");
    set_cursor_kind(cursor_kind::wait);
    splash_status("Initializing Engine...");
    earth::initialize();
}

earthcore::~earthcore() {
    log_line("~earthcore()");
    view_.reset();
    // Only a core that is still the registered one clears the pointer, so that a newer core stays
    // registered.
    if (core_instance == this) core_instance = nullptr;
}

earthcore* earthcore::instance() {
    return core_instance;
}

void earthcore::activate() {
    earthcore* core = instance();
    if (!core) return;
    if (core->view_) core->view_->activate();
    // existing() rather than instance(): a window message must not build the earth state.
    if (earth_state* state = earth_state::existing()) state->activate();
}

void earthcore::deactivate() {
    earthcore* core = instance();
    if (!core) return;
    if (core->view_) core->view_->deactivate();
    if (earth_state* state = earth_state::existing()) state->deactivate();
}

void earthcore::set_view_size(int width, int height) {
    if (!view_) return;
    view_->set_view_size(point{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)});
}

bool earthcore::mouse_down(point p) {
    return view_ && view_->mouse_down(p);
}

void earthcore::mouse_drag(point p) {
    if (view_) view_->mouse_drag(p);
}

void earthcore::mouse_up(point p) {
    if (view_) view_->mouse_up(p);
}

void earthcore::set_tool_mode(view_tool tool) {
    if (view_) view_->set_tool_mode(tool);
}

void earthcore::go_to_city(const std::string& code) {
    if (view_) view_->go_to_city(code);
}

void earthcore::fly_to(double latitude, double longitude, double altitude, double speed) {
    if (view_) view_->fly_to(latitude, longitude, altitude, speed);
}

void earthcore::update_sprites() {
    if (view_) view_->world().invalidate();
}

void earthcore::zoom_with_keys(bool zoom_in) {
    if (view_) view_->zoom_with_keys(zoom_in);
}

bool earthcore::escape_key() {
    return view_ && view_->escape_key();
}

void nudge_auto_rotation(bool right) {
    // The step is the same widened 0.001f as the stop threshold. From 0, one Right press gives
    // exactly that value, which is not below it, so rotation starts; one Left press then brings it
    // back to 0 and stops it.
    const double step = static_cast<double>(0.001f);
    set_auto_rotation_speed(auto_rotation_speed + (right ? step : -step));
    // Animation stays suspended for as long as the auto-rotation runs.
    animation_suspended = auto_rotating;
}

void post_status_message(const std::string& text, double seconds) {
    earthcore* core = earthcore::instance();
    // In these cases nothing is logged either.
    if (!default_sprite_world || !core || !core->view()) return;
    core->view()->show_status(text, seconds);
    // The log says what the user was told, and when.
    log_line("status message: " + text);
}
