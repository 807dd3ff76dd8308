// Looking at a database file without changing it: whether a journal left by a crash waits to be rolled
// back, and whether the file's pages agree with each other, checked within a time budget.
#pragma once

#include <chrono>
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
};

// True when the file under a read-only connection has a journal beside it that a crash left and that must be
// rolled back before the file can be read, which a connection that only reads does not do.
bool rollback_pending(connection& conn);

// SQLite's quick check (the structure of every page, not whether indexes agree with their tables), stopped
// from another thread when it runs past the budget.
integrity_report check_integrity(connection& conn, std::chrono::milliseconds budget);

}  // namespace db
