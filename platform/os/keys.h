// Which keys are held down, asked at start-up (C turns logging on; A, D and W reset data). The window
// toolkit installs the reader that asks the display; until then no key counts as held.
#pragma once

#include <functional>

// Virtual-key codes of letters are their upper-case ASCII codes.
constexpr int virtual_key_a = 'A';
constexpr int virtual_key_c = 'C';
constexpr int virtual_key_d = 'D';
constexpr int virtual_key_w = 'W';

using key_state_reader = std::function<bool(int virtual_key)>;

// Replaces the reader; an empty one restores "no key held".
void set_key_state_reader(key_state_reader reader);

// True when the key is held down now.
bool key_is_down(int virtual_key);
