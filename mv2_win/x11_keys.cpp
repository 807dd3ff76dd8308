/*
 * Answers whether a virtual key is held by mapping it to X keysyms and reading the server's keymap
 * over one lazily opened display connection, shared under a mutex. The open is tried once, and
 * after a failure every query returns false until x11_keys_close resets the attempt.
 */
#include "mv2_win/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>
#include <vector>

namespace {

std::mutex display_mutex;
Display* display = nullptr;
bool display_tried = false;

std::vector<KeySym> keysyms_for(int virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') return {static_cast<KeySym>(XK_a + (virtual_key - 'A'))};
    if (virtual_key >= '0' && virtual_key <= '9') return {static_cast<KeySym>(XK_0 + (virtual_key - '0'))};
    if (virtual_key == key_code_control) return {XK_Control_L, XK_Control_R};
    if (virtual_key == key_code_shift) return {XK_Shift_L, XK_Shift_R};
    return {};
}

}  // namespace

bool x11_key_is_down(int virtual_key) {
    const auto syms = keysyms_for(virtual_key);
    if (syms.empty()) return false;
    std::lock_guard lock(display_mutex);
    if (!display && !display_tried) {
        display_tried = true;
        display = XOpenDisplay(nullptr);
    }
    if (!display) return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (KeySym sym : syms) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        // The keymap is a 256-bit field with one bit per keycode, so keycode 50 is bit 2 of byte
        // 6; keycode 0 means the keysym has no key.
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
}

void x11_keys_close() {
    std::lock_guard lock(display_mutex);
    if (display) XCloseDisplay(display);
    display = nullptr;
    display_tried = false;
}
