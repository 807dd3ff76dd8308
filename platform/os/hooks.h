// What the window toolkit and the settings install into the platform layer at start-up: how keys are read,
// how cursors are shown and whether kiosk mode forbids opening web pages. Until then no key is held, the
// cursor never changes and kiosk mode is off.
#pragma once

#include <functional>

using key_state_reader = std::function<bool(int virtual_key)>;
// Replaces the reader; an empty one restores "no key held".
void set_key_state_reader(key_state_reader reader);

// The cursors: the application's own (rotate to waypoint), then the standard arrow and wait cursors. `none`
// is the window's own cursor, shown while the pointer is outside the view.
enum class cursor_kind {
    none = 0,
    rotate = 1,      // over the globe with the rotate tool
    rotating = 2,    // while the globe is dragged round
    zoom_in = 3,     // over the globe where a press would zoom in
    zoom_out = 4,    // over the globe where a press would zoom out
    zoom_limit = 5,  // the zoom tool at the altitude it cannot pass
    waypoint = 6,    // the rotate tool with Shift held, where a press adds a way-point
    arrow = 7,
    wait = 8,
};

using cursor_hook = std::function<void(cursor_kind kind)>;
// Replaces the hook; an empty one makes set_cursor_kind do nothing.
void set_cursor_hook(cursor_hook hook);

// Replaces the kiosk-mode test; an empty one restores "off".
void set_kiosk_mode_hook(std::function<bool()> hook);
