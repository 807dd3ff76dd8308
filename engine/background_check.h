// The full check of a database file that the start could not check within its bound. It runs after the
// start, on a thread of its own at the lowest priority, on a connection that takes no lock, so that no
// writer of the program ever waits for it; a pass that the program's commits came between proves nothing
// and is run again. Damage it finds is recorded beside the file, where the next start finds it and sets the
// file aside with the user's rows carried, and the user is told at once.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "foundation/db/integrity.h"

// What the user is told when the full check finds the database damaged ("%1%" the database).
inline constexpr const char* damage_found_notice =
    "The Mirovanta database\n%1%\nis damaged. At its next start Mirovanta keeps it aside and carries your "
    "own cities, webcams, display ranges and favourite views into a new database.";

struct full_check_result {
    db::integrity verdict = db::integrity::unfinished;
    std::string detail;
    // Passes run; a pass that a commit came between is run again.
    int passes = 0;
};

struct full_check_pacing {
    int passes = 5;
    // Before a pass that follows one that a commit came between.
    std::chrono::milliseconds pause{2000};
};

// One full check of the file on the calling thread, until it has a verdict, its passes are spent or `stop`
// is requested.
full_check_result run_full_check(const std::string& path, std::stop_token stop,
                                 full_check_pacing pacing = {});

// The start's check of the file at `path` was cut: its full check is due once the start has opened it.
void full_check_due(const std::string& path);
// Starts the due full check on its thread; nothing when none is due.
void start_due_full_check();
// Stops a running full check and waits for its thread.
void stop_full_check();
// Waits until the running full check has ended; false when it had not after `limit`.
bool wait_for_full_check(std::chrono::milliseconds limit);
