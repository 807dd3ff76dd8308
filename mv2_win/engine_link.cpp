#include "mv2_win/engine_link.h"

#include <memory>

#include "engine/earthcore.h"
#include "engine/engine_startup.h"
#include "engine/view_interface.h"
#include "mv2_win/window_view_interface.h"

namespace engine_link {

namespace {

// The engine core of the globe view; it owns the view controller bound to the window.
std::unique_ptr<earthcore> core_;

view_interface* view() {
    return core_ ? core_->view() : nullptr;
}

}  // namespace

bool startup(int mode) {
    return engine_startup(mode);
}

void shutdown(bool save) {
    engine_shutdown(save);
}

void cancel_startup() {
    ::cancel_startup();
}

bool startup_cancelled() {
    return ::startup_cancelled();
}

bool startup_left_work_running() {
    return ::startup_left_work_running();
}

void create_core(CEarthView& window) {
    core_ = std::make_unique<earthcore>(create_view_interface(window));
}

void destroy_core() {
    core_.reset();
}

bool has_core() {
    return view() != nullptr;
}

void set_view_size(int width, int height) {
    if (core_) core_->set_view_size(width, height);
}

point view_size() {
    return view() ? view()->view_size() : point{0, 0};
}

void mouse_down(point p, bool zoom_in_tool) {
    if (!view()) return;
    // The right button zooms in whatever tool is chosen; the view drops the forced tool when the press ends.
    if (zoom_in_tool) view()->set_press_tool(view_tool::zoom_in);
    core_->mouse_down(p);
}

void mouse_drag(point p) {
    if (core_) core_->mouse_drag(p);
}

void mouse_up(point p) {
    if (core_) core_->mouse_up(p);
}

void zoom_with_keys(bool zoom_in) {
    if (core_) core_->zoom_with_keys(zoom_in);
}

bool escape_key() {
    return core_ && core_->escape_key();
}

void nudge_auto_rotation(bool right) {
    ::nudge_auto_rotation(right);
}

void update_sprites() {
    if (core_) core_->update_sprites();
}

void activate() {
    earthcore::activate();
}

void deactivate() {
    earthcore::deactivate();
}

::cursor_kind cursor_kind() {
    return current_cursor_kind;
}

}  // namespace engine_link
