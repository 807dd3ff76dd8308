#include "mv2_win/engine_link.h"

#include "engine/engine_startup.h"
#include "foundation/log.h"
#include "platform/os/cursor.h"

// The engine's view controller is not part of this build yet: the link starts and stops the engine, and the
// globe view stays dark until the controller draws into its port.
namespace engine_link {

namespace {
bool core_ = false;
point size_{0, 0};
}  // namespace

bool startup(int mode) {
    return engine_startup(mode);
}

void shutdown(bool save) {
    engine_shutdown(save);
}

void create_core(CEarthView&) {
    core_ = true;
}
void destroy_core() {
    core_ = false;
}
bool has_core() {
    return core_;
}

void set_view_size(int width, int height) {
    // The line the engine's view controller writes when it takes a size.
    log_line("view_interface::set_view_size()");
    size_ = {width, height};
}
point view_size() {
    return size_;
}
void mouse_down(point, bool) {}
void mouse_drag(point) {}
void mouse_up(point) {}
void zoom_with_keys(bool) {}
void nudge_auto_rotation(bool) {}
void update_sprites() {}
void activate() {}
void deactivate() {}
int cursor_kind() {
    return cursor_arrow;
}

}  // namespace engine_link
