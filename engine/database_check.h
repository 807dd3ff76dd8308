// Looking into the database file at start without changing it or the files beside it: whether its pages
// agree, and what of the user's own rows can still be read from a damaged one.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "foundation/db/integrity.h"
#include "store/user_settings.h"

// The files SQLite may keep beside a database, each named by the database's path and this ending. They
// belong to the file: whatever happens to it happens to them.
inline constexpr const char* database_side_files[] = {"-journal", "-wal", "-shm"};

struct database_check {
    db::integrity verdict = db::integrity::unfinished;
    std::string detail;
    // The check came to no end within its budget (it ran past it, or the file with its journal or
    // write-ahead log was too large to copy within it): a full check of the file is due.
    bool cut = false;
    // Read only from a damaged file.
    user_rows_read user_rows;
};

// Checks the committed content of the file (a journal a crash left beside it counts as rolled back, a
// write-ahead log as written through) within the budget, and reads the user's rows when the file is damaged.
// A file that an earlier run's full check found damaged counts as damaged without a check.
database_check check_database_file(const std::string& path, std::chrono::milliseconds budget);

// The user's rows as far as they can be read from a file known to be damaged.
user_rows_read read_user_rows_from(const std::string& path);

// The damage a full check found in the file at `path`, kept beside it for the next start: the file is known
// by its device and inode, which stay with it when it is renamed and change when another file takes its
// place.
void record_damage(const std::string& path, const std::string& detail);
void forget_recorded_damage(const std::string& path);
// What was recorded for the file now at `path`; nothing when no record names it (a record that names
// another file is dropped).
std::optional<std::string> recorded_damage(const std::string& path);

// How long the start's check may take: database_check_budget_ms, unless a test has set another.
std::chrono::milliseconds start_check_budget();
void set_start_check_budget(std::chrono::milliseconds budget);
