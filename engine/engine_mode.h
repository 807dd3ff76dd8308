// The mode the engine was started in, which the start-up sets before anything else reads it.
#pragma once

// 0 application, 1 screen saver, 2 screen-saver preview, 3 screen-saver settings, 4 password change.
extern int engine_start_mode;
// Any mode but the application: the camera starts fixed, only the screen-saver layers load, nothing is
// saved at exit.
extern bool presentation_mode;
