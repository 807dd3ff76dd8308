#include "mv2_win/engine_link.h"

#include "engine/database_location.h"
#include "foundation/log.h"
#include "platform/os/cursor.h"

// The engine core and its start-up are not part of this build yet: the link prepares the database the
// windows keep their places in and otherwise leaves the globe dark.
namespace engine_link {

namespace {
bool core_ = false;
point size_{0, 0};
}  // namespace

bool startup(int) {
    init_database(0);
    return true;
}

void shutdown(bool) {}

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
