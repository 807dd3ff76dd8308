// Reading the program's command line: which of the five run modes this process is in, and the window
// handle that the screen-saver modes name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The run modes, in the numbering the engine and the layers read from app_mode.
enum run_mode : int {
    mode_application = 0,
    mode_screen_saver = 1,
    mode_preview = 2,
    mode_screen_saver_settings = 3,
    mode_change_password = 4,
};

struct command_line_choice {
    // False when the text is not a command line this program takes: the process ends at once, silently.
    bool proceed = true;
    int mode = mode_application;
    // The window handle that follows the letter (0 when none was given).
    std::int64_t handle = 0;
    // The handle came after a colon.
    bool colon_handle = false;
};

// The text is everything after the program name.
command_line_choice parse_command_line(std::string_view text);

// How a screen-saver host or a script called the program, beyond the switch letters: the host's
// conventions for drawing into its window, and the option that switches a running application into the
// full screen.
enum class host_request {
    none,              // no such option: the switch letters decide
    root,              // -root: the window the host names in XSCREENSAVER_WINDOW, else the screen's root
    window,            // -window-id ID
    send_screen_save,  // --screen-save: send "WPSCRNSAVE" to the running application and end
    invalid,           // an option of these with a missing or malformed window id
};

struct host_choice {
    host_request request = host_request::none;
    // The window to draw in; 0 with root and no host window named means the screen's root window.
    unsigned long window = 0;
    // What was wrong, for the message of an invalid request.
    std::string error;
};

// The arguments after the program name; host_window_variable: the value of XSCREENSAVER_WINDOW, or null.
host_choice parse_host_arguments(const std::vector<std::string>& args, const char* host_window_variable);

// Reads a window id as hosts write it: decimal, or hexadecimal after 0x. Empty for anything else,
// 0 included.
std::optional<unsigned long> parse_window_id(std::string_view text);
