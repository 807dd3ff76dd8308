/*
 * Defines each layer hook with its default. A refresh goes straight to submit_server_job and the
 * follow-up argument is dropped. The webcam hooks do nothing and return an empty code. The cursor
 * hook forwards to the platform's set_cursor_kind.
 */
#include "layers/hooks.h"

#include <utility>

#include "foundation/hook_default.h"
#include "foundation/job.h"
#include "platform/os/cursor.h"
#include "store/connection_monitor.h"

namespace {
void no_webcam_window(const std::string&) {}
std::string no_webcam_editor(const std::string&) {
    return {};
}
}  // namespace

namespace layer_hooks {

std::function<void(std::shared_ptr<job>, std::shared_ptr<job>)> submit_refresh =
    [](std::shared_ptr<job> update, std::shared_ptr<job>) { submit_server_job(std::move(update), false); };
std::function<void(const std::string&)> open_webcam_window = no_webcam_window;
std::function<std::string(const std::string&)> run_edit_webcam = no_webcam_editor;
std::function<void(cursor_kind)> set_cursor_kind = [](cursor_kind kind) { ::set_cursor_kind(kind); };

}  // namespace layer_hooks

// Only the two webcam hooks are checked, so the refresh and cursor hooks are never listed.
std::vector<std::string> layer_hooks_at_default() {
    std::vector<std::string> names;
    note_default(names, "open_webcam_window", layer_hooks::open_webcam_window, no_webcam_window);
    note_default(names, "run_edit_webcam", layer_hooks::run_edit_webcam, no_webcam_editor);
    return names;
}
