// The mouse cursor kinds the view chooses; the window toolkit installs the hook that shows them.
#pragma once

#include "platform/os/hooks.h"

// Shows the cursor of that kind; `none` (and any value outside `rotate` to `wait`) leaves the cursor
// unchanged.
void set_cursor_kind(cursor_kind kind);
