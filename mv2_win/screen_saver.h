// The screen-saver full screen: the state it keeps, the grace time after which input ends it, and the
// filter that the frame and the globe view run on their input before their own handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class wxEvent;

// Julian day (whole seconds) at which the current full screen began; input ends it only 5 s later.
inline constexpr double full_screen_grace_days = 5.0 / 86400.0;

// The grace time has passed: more than 5 seconds lie between the start and now (both Julian days).
bool full_screen_grace_passed(double now_jd, double start_jd);

// Milliseconds from one reading of a 32-bit millisecond tick counter to a later one, correct across the
// counter's wrap.
std::uint32_t tick_elapsed(std::uint32_t from, std::uint32_t to);

// What a window's input does to the full screen.
enum class full_screen_input {
    other,          // everything else: passes
    title_change,   // the window's title is being set
    set_cursor,     // the cursor is being chosen for the window
    shown,          // the window is being shown
    help,           // a help or context-menu request
    close_request,  // the window manager's close, window cycling
    key_down,
    button_down,
    mouse_move,
};

// Which window runs the filter: some inputs are the frame's or the view's alone.
enum class filter_window { frame, view };

struct full_screen_verdict {
    bool swallow = false;      // the window's own handlers do not see the input
    bool hide_cursor = false;  // the cursor is set to none first
    bool end_full_screen = false;
    std::string log_text;  // written to the log before the full screen ends (the view's alone)
};

// The filter's decision while a full screen is on. cursor_moved: the cursor's screen position differs from
// the one saved when the full screen began (or when it last refused to end).
full_screen_verdict full_screen_filter(full_screen_input input, filter_window window, bool grace_passed,
                                       bool cursor_moved);

// Runs the filter for one toolkit event of the frame or the view; true when the event is swallowed. The
// application installs it; the default lets everything through.
extern std::function<bool(wxEvent& event, filter_window window)> full_screen_event_filter;

// True while a full screen is on: the main window's title then stays as it is, and its size and place are
// not the ones to keep. Installed by the application; the default is never.
extern std::function<bool()> full_screen_is_on;

// The cursor shown over the application's windows: hidden while a full screen is on (a count, like a
// display count, so that nested hides need as many shows).
void hide_full_screen_cursor();
void show_full_screen_cursor();
bool full_screen_cursor_hidden();
