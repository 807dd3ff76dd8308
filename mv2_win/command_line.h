// Reading the program's command line: which of the five run modes this process is in, and the window
// handle that the screen-saver modes name.
#pragma once

#include <cstdint>
#include <string_view>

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
