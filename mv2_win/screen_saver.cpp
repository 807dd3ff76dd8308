/*
 * Holds the screen-saver full screen's decisions and shared state: the grace test, tick
 * arithmetic, the filter's verdict for each input kind, and a process-wide hide count for the
 * cursor. The two std::function hooks start as pass-through defaults until the application
 * replaces them.
 */
#include "mv2_win/screen_saver.h"

#include <wx/event.h>

std::function<bool(wxEvent& event, filter_window window)> full_screen_event_filter =
    [](wxEvent&, filter_window) { return false; };

std::function<bool()> full_screen_is_on = [] { return false; };

namespace {
int cursor_hide_count = 0;
}  // namespace

bool full_screen_grace_passed(double now_jd, double start_jd) {
    // The test is strictly greater: exactly 5 seconds after the start, input still does not end
    // the full screen.
    return now_jd - start_jd > full_screen_grace_days;
}

std::uint32_t tick_elapsed(std::uint32_t from, std::uint32_t to) {
    // Unsigned subtraction is modulo 2^32: a later reading past the wrap still gives the true distance.
    return to - from;
}

full_screen_verdict full_screen_filter(full_screen_input input, filter_window window, bool grace_passed,
                                       bool cursor_moved) {
    full_screen_verdict v;
    switch (input) {
        case full_screen_input::title_change:
        case full_screen_input::close_request:
            v.swallow = true;
            break;
        case full_screen_input::help:
            v.swallow = window == filter_window::frame;
            break;
        case full_screen_input::set_cursor:
            v.hide_cursor = true;
            break;
        case full_screen_input::shown:
            v.hide_cursor = window == filter_window::view;
            break;
        case full_screen_input::key_down:
        case full_screen_input::button_down:
            // During the grace time, key and button presses pass to the window's handlers, neither
            // ending the full screen nor being swallowed.
            if (grace_passed) {
                v.end_full_screen = true;
                if (window == filter_window::view) v.log_text = "Exiting ScreenSaver";
            }
            break;
        case full_screen_input::mouse_move:
            if (grace_passed && cursor_moved) {
                v.end_full_screen = true;
                if (window == filter_window::view) v.log_text = "Exiting ScreenSaver (Mousemove)";
            }
            break;
        case full_screen_input::other:
            break;
    }
    return v;
}

void hide_full_screen_cursor() {
    ++cursor_hide_count;
}

void show_full_screen_cursor() {
    --cursor_hide_count;
}

bool full_screen_cursor_hidden() {
    return cursor_hide_count > 0;
}
