// Key state read from the X server, for the keys held while the program starts and for Ctrl while a menu
// opens.
#pragma once

// Virtual-key codes beyond the letters (letters are their upper-case ASCII codes).
constexpr int key_code_shift = 0x10;
constexpr int key_code_control = 0x11;

// True when the key is down on the display named by $DISPLAY; false when no display answers or the key has
// no X counterpart.
bool x11_key_is_down(int virtual_key);

// Releases the display connection the reader keeps.
void x11_keys_close();
