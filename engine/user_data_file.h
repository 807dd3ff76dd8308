// The file in which the user's own rows wait while the database under them is replaced (a database reset,
// or a damaged file set aside at start), until a start-up imports them into the new database.
#pragma once

#include <string>
#include <system_error>

#include "foundation/db/connection.h"

// Beside the database.
std::string reset_user_data_path();

// Writes the file whole or not at all, readable by the user alone, and on the disk before it returns: a crash
// or a power cut leaves the old file or the new one. The error, none when it was written.
std::error_code save_file_durably(const std::string& path, const std::string& text);
// The same, false when it could not be written.
bool save_whole_file(const std::string& path, const std::string& text);

// Makes the renames and removals done in the folder last through a power cut.
void sync_folder(const std::string& folder);

// Imports rows that wait in the file and removes it once they are in; a file that can't be imported stays
// for the next start.
void import_waiting_user_data();
// The first half of it, on any thread's own connection: reads the rows and stores them in one transaction;
// true when a file waited (the settings are then to be refreshed on the UI thread).
bool store_waiting_user_data(db::connection& conn);
