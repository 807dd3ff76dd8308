// Which keys are held down, asked at start-up (C turns logging on; A, D and W reset data). The window
// toolkit installs the reader that asks the display; until then no key counts as held.
#pragma once

#include "platform/os/hooks.h"

// Virtual-key codes of letters are their upper-case ASCII codes.
constexpr int virtual_key_a = 'A';
constexpr int virtual_key_c = 'C';
constexpr int virtual_key_d = 'D';
constexpr int virtual_key_w = 'W';

// True when the key is held down now.
bool key_is_down(int virtual_key);
