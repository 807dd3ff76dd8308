// Looking at a database file without changing it: whether a journal left by a crash waits to be rolled
// back, and whether the file's pages agree with each other, checked within a time budget.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "foundation/db/connection.h"

namespace db {

enum class integrity {
    sound,
    damaged,
    // The check did not come to an end: it ran past its budget, or the file could not be read for another
    // reason than damage (detail says which).
    unfinished,
};

struct integrity_report {
    integrity verdict = integrity::unfinished;
    // SQLite's first complaint about a damaged file; why the check did not finish otherwise.
    std::string detail;
    // The watchdog stopped it: it ran past its budget, or a stop was requested.
    bool cut = false;
};

// True when the file under a read-only connection has a journal beside it that a crash left and that must be
// rolled back before the file can be read, which a connection that only reads does not do.
bool rollback_pending(connection& conn);

// How the check's watchdog waits: on the real clock, or on a test's, which decides how long a wait lasts.
class watch_clock {
  public:
    virtual ~watch_clock() = default;
    // Waits, the lock released meanwhile, until `done` holds, a stop is requested or `time` has passed;
    // what `done` then says.
    virtual bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable_any& wake,
                      std::stop_token stop, std::chrono::milliseconds time,
                      const std::function<bool()>& done) const;
};

// SQLite's quick check (the structure of every page, not whether indexes agree with their tables), stopped
// from another thread when it runs past the budget or a stop is requested.
integrity_report check_integrity(connection& conn, std::chrono::milliseconds budget,
                                 std::stop_token stop = {}, const watch_clock& clock = watch_clock());

}  // namespace db
