// Tests that make the earth state with no server behind it: what its start reached goes with the test, so
// the next test (a start of the whole program among them) finds the process as a new one would.
#pragma once

#include "engine/earth_state.h"
#include "engine/tile_fetch.h"
#include "store/connection_monitor.h"
#include "store/links.h"

inline void end_offline_earth_state() {
    destroy_earth_state();
    // Tiles asked for made the connection monitor, on whichever UI loop was current, and wait there
    // unanswered.
    connection_monitor::destroy_instance();
    reset_tile_fetches();
    // Their addresses took the server from the links, which fall back to the registry's server once and
    // keep it: a start that loads its own links later would still be given this one.
    reset_links();
}
