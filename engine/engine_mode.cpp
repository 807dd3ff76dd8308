/*
 * Application-mode defaults until engine_startup sets both.
 */
#include "engine/engine_mode.h"

int engine_start_mode = 0;
bool presentation_mode = false;
