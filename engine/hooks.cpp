#include "engine/hooks.h"

#include "foundation/hook_default.h"

namespace {

void nothing() {}
void no_dialog(const std::string&, int) {}

}  // namespace

namespace engine_hooks {
std::function<void()> rebuild_map_icons = nothing;
std::function<void(const std::string&, int)> message_dialog = no_dialog;
}  // namespace engine_hooks

std::vector<std::string> engine_hooks_at_default() {
    using namespace engine_hooks;
    std::vector<std::string> out;
    note_default(out, "rebuild_map_icons", rebuild_map_icons, nothing);
    note_default(out, "message_dialog", message_dialog, no_dialog);
    return out;
}
