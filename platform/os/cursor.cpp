#include "platform/os/cursor.h"

namespace {
// The cursor belongs to the UI thread, the only caller; no lock.
cursor_hook hook_;
}  // namespace

void set_cursor_hook(cursor_hook hook) {
    hook_ = std::move(hook);
}

void set_cursor_kind(cursor_kind kind) {
    if (kind < cursor_kind::rotate || kind > cursor_kind::wait || !hook_) return;
    hook_(kind);
}
