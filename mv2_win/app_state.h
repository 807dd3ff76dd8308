// Process-wide state of the application shell that the engine and the layers read: the run mode and
// whether the globe is presenting as a screen saver.
#pragma once

// One of run_mode (command_line.h); set once at start-up.
extern int app_mode;
// Set at start in the screen-saver modes; afterwards written only by the full-screen switch.
extern bool presentation_mode;
// The fonts and the text rasteriser were found usable at start-up.
extern bool media_initialized;
// Julian day (whole seconds) when the main window was made or the full screen last began.
extern double full_screen_start_time;
