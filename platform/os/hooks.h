// What the window toolkit and the settings install into the platform layer at start-up: how keys are read,
// how cursors are shown and whether kiosk mode forbids opening web pages. Until then no key is held, the
// cursor never changes and kiosk mode is off.
#pragma once

#include <functional>

using key_state_reader = std::function<bool(int virtual_key)>;
// Replaces the reader; an empty one restores "no key held".
void set_key_state_reader(key_state_reader reader);

using cursor_hook = std::function<void(int kind)>;
// Replaces the hook; an empty one makes set_cursor_kind do nothing.
void set_cursor_hook(cursor_hook hook);

// Replaces the kiosk-mode test; an empty one restores "off".
void set_kiosk_mode_hook(std::function<bool()> hook);
