// Finding a place where the database file can really be created and written, remembering it for every
// later connection, and preparing the file for use at start-up and after a reset.
#pragma once

#include <string>

inline constexpr const char* database_file_name = "mirovanta2.db";
inline constexpr const char* database_folder_name = "Mirovanta";

// What the application shows before it ends when locate_database finds no usable place.
inline constexpr const char* database_location_error =
    "Can't create mirovanta database.\nUser doesn't have permissions.";

// What the application shows before it ends when the database is held by another running instance.
inline constexpr const char* database_in_use_error =
    "The Mirovanta database is in use by another running Mirovanta.\nClose it and start again.";

// Flag bits of init_database.
inline constexpr int init_delete_database = 2;
inline constexpr int init_forget_window_positions = 4;

// True when the chosen database file did not exist before this run: the first run, when the agreement is
// shown.
extern bool database_new;
// Set when locate_database failed because another process kept the database locked for longer than the
// busy timeout: the application then ends with database_in_use_error instead of the permissions message.
extern bool database_in_use;

// Tries the per-user data folder's "Mirovanta" folder, then the current directory; the first place whose
// file passes the self-test becomes the database path of every connection. False when none does, and at
// once when a place's database is busy: the user's data is there, so no other place may stand in for it.
bool locate_database();

// Proves that a database at the path can be opened and written, on a connection of its own. The steps and
// any error go to the log file.
bool database_self_test(const std::string& path);

// Deletes the file first when asked (every thread then reopens on the new file), creates the missing
// tables, and forgets the saved window positions when asked.
void init_database(int flags);
