// The three sequences the application runs around the engine's life: the start-up that prepares every
// process-wide service in order before any window exists, the shutdown at exit, and the database reset that
// rebuilds the local database while the program runs, keeping the user's own data.
#pragma once

#include <string>

#include "engine/user_data_file.h"

// True when this start found no "init_time" setting: the database has never completed a first start.
bool first_start();

// The mode as engine_start_mode gives it. False when the first start's log-in failed (the user was told) or
// the start-up was cancelled.
bool engine_startup(int mode);

// Asks a running start-up to end: its wait on the server stops and it returns false, storing nothing more
// (the first start stays a first start). The splash window's close calls it; UI thread.
void cancel_startup();
// The start-up that ran last was ended by cancel_startup.
bool startup_cancelled();
// A server request of a cancelled start-up did not stop in time and was left running on its thread: the
// process must end without taking down what that thread may still use.
bool startup_left_work_running();

// The shell passes save = true in the application mode and false after a failed start-up.
void engine_shutdown(bool save);

// Flags as init_database takes them (the shell's hidden command passes 3). Any failure ends the reset at
// its step with the splash closed; the user's own data stays in a file until it was imported again.
void reset_database(int flags);
