// The mouse cursor kinds the view chooses; the window toolkit installs the hook that shows them.
#pragma once

#include "platform/os/hooks.h"

// Kinds 1 to 6 are the application's own cursors, 7 the standard arrow, 8 the standard wait cursor.
constexpr int cursor_arrow = 7;
constexpr int cursor_wait = 8;

// Shows the cursor of that kind; any kind outside 1 to 8 leaves the cursor unchanged.
void set_cursor_kind(int kind);
