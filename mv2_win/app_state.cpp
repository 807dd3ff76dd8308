/*
 * Definitions of the shell's process-wide globals, all zero until start-up sets them.
 */
#include "mv2_win/app_state.h"

int app_mode = 0;
bool media_initialized = false;
double full_screen_start_time = 0;
