// Process-wide state of the application shell: the run mode and the start-up's media and time marks. Whether
// the globe presents as a screen saver is the engine's presentation_mode (engine/engine_mode.h).
#pragma once

// One of run_mode (command_line.h); set once at start-up.
extern int app_mode;
// The fonts and the text rasteriser were found usable at start-up.
extern bool media_initialized;
// Julian day (whole seconds) when the main window was made or the full screen last began.
extern double full_screen_start_time;
