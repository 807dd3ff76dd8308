// Looking into the database file at start without changing it or the files beside it: whether its pages
// agree, and what of the user's own rows can still be read from a damaged one.
#pragma once

#include <chrono>
#include <string>

#include "foundation/db/integrity.h"
#include "store/user_settings.h"

// The files SQLite may keep beside a database, each named by the database's path and this ending. They
// belong to the file: whatever happens to it happens to them.
inline constexpr const char* database_side_files[] = {"-journal", "-wal", "-shm"};

struct database_check {
    db::integrity verdict = db::integrity::unfinished;
    std::string detail;
    // Read only from a damaged file.
    user_rows_read user_rows;
};

// Checks the committed content of the file (a journal a crash left beside it counts as rolled back) within
// the budget, and reads the user's rows when the file is damaged.
database_check check_database_file(const std::string& path, std::chrono::milliseconds budget);

// The user's rows as far as they can be read from a file known to be damaged.
user_rows_read read_user_rows_from(const std::string& path);
