// Finding a place where the database file can really be created and written, remembering it for every
// later connection, and preparing the file for use at start-up and after a reset.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

inline constexpr const char* database_file_name = "mirovanta2.db";
inline constexpr const char* database_folder_name = "Mirovanta";

// What the application shows before it ends when locate_database finds no usable place and gives no
// reason of its own.
inline constexpr const char* database_location_error =
    "Can't create mirovanta database.\nUser doesn't have permissions.";

// The reasons locate_database gives: the folder (or file) and what went wrong ("%1%", "%2%").
inline constexpr const char* data_folder_error = "Mirovanta can't make its data folder\n%1%\n%2%";
inline constexpr const char* database_write_error = "Mirovanta can't write its database\n%1%\n%2%";
// The user's damaged file is kept beside the new database ("%1%" the database, "%2%" the kept file).
inline constexpr const char* damaged_database_notice =
    "The Mirovanta database\n%1%\nis damaged and can't be used. It has been kept as\n%2%\nand a new database "
    "takes its place.";
// What the notice goes on to say about the user's own rows, when there were any.
inline constexpr const char* user_rows_carried =
    "\nYour own cities, webcams, display ranges and favourite views are carried into it.";
// Some of the tables were damaged, but every one of the user's rows was read around the damage.
inline constexpr const char* user_rows_all_carried =
    "\nAll of your own cities, webcams, display ranges and favourite views could still be read and are "
    "carried into it.";
inline constexpr const char* user_rows_partly_carried =
    "\nThose of your own cities, webcams, display ranges and favourite views that could still be read are "
    "carried into it; the others are only in the kept file.";
inline constexpr const char* user_rows_unreadable =
    "\nYour own cities, webcams, display ranges and favourite views could not be read from it; any it held "
    "are only in the kept file.";
inline constexpr const char* user_rows_not_carried =
    "\nYour own cities, webcams, display ranges and favourite views could not be carried over; they are only "
    "in the kept file.";
// How long the check of the file's pages at start may take; a file larger than it can check in that time is
// used, and checked whole after the start.
inline constexpr int database_check_budget_ms = 1000;
// A write that failed for lack of room ("%1%" the database's folder).
inline constexpr const char* no_room_notice =
    "There is no room left in\n%1%\nfor the Mirovanta database. New data can't be stored until some space "
    "is freed there.";

// What the application shows before it ends when the database is held by another running instance.
inline constexpr const char* database_in_use_error =
    "The Mirovanta database is in use by another running Mirovanta.\nClose it and start again.";

// What precedes the latest notices when older ones waiting beside the database are not shown ("%1%" how many
// are shown).
inline constexpr const char* earlier_notices_left_out =
    "Earlier notices about the Mirovanta database are not shown; the latest %1% follow.\n\n";
// How many of the waiting notices are shown at most, and how much of the file's end is read for them.
inline constexpr int notices_shown = 50;
inline constexpr std::size_t notices_read_bytes = 64 * 1024;

// Flag bits of init_database.
inline constexpr int init_delete_database = 2;
inline constexpr int init_forget_window_positions = 4;

// What locate_database found; true when a database file became the path of every connection.
struct located_database {
    bool found = false;
    // True when the chosen database file did not exist before this run: the first run, when the agreement
    // is shown.
    bool database_new = false;
    // Set when another process kept the database locked for longer than the busy timeout: the application
    // then ends with database_in_use_error instead of the permissions message.
    bool database_in_use = false;
    // Why the search failed, for the user: names the path and the cause. Empty after a success.
    std::string database_problem;
    // What the user must be told although the search succeeded (a damaged file kept aside); empty when there
    // is nothing to tell.
    std::string database_notice;

    explicit operator bool() const { return found; }
};

// The database lives in the "Mirovanta" folder of the per-user data folder and nowhere else: no other place
// may stand in for it, since the user's data is there. An existing file's pages are checked first, without
// writing to it or its journal; a file that passes that and the self-test becomes the path of every
// connection. A damaged file is renamed beside itself with the date, together with its journal, and a new
// database is made; the user's own rows that can still be read from it wait beside the new database for the
// start-up to import them (database_notice says all that, and waits for the user as well). False when the
// folder can't be made or the file can't be written (database_problem says why), or when another process
// holds the file (database_in_use).
located_database locate_database();

// A damaged file's set-aside is a record written beside the database before the file is renamed and removed
// once the new database is made, the user's rows wait for the import and the notice waits for the user. A
// start that finds the record (a full disk or a crash ended the earlier one) finishes the job from the kept
// file. The hook, for tests, is called with the name of each step before it is taken.
inline constexpr const char* set_aside_record_name = "database_set_aside.txt";
void on_set_aside_step(std::function<void(const char* step)> hook);

// The notices about the database that wait to be read: each is kept in a file beside the database from the
// moment it arises until an interactive start has shown it, so that a run with no one to read it (a screen
// saver) loses none. Oldest first, separated by blank lines; empty when none waits. Only a regular file is
// read, never waiting on it; at most the latest notices_shown of them (earlier_notices_left_out says so),
// with bytes that are no UTF-8 replaced. A file that can't be read is logged and counts as none.
std::string waiting_database_notices();
// Called once the waiting notices have been shown.
void forget_database_notices();

// The text that tells the user the database's folder has no room left.
std::string no_room_text(const std::string& folder);

// Writes the full-disk notice to the log and shows it to the user once the UI loop runs (from any thread).
void tell_no_room(const std::string& folder);

// Proves that a database at the path can be opened and written, on a connection of its own. The steps and
// any error go to the log file.
bool database_self_test(const std::string& path);

// Deletes the file first when asked (every thread then reopens on the new file), creates the missing
// tables, and forgets the saved window positions when asked.
void init_database(int flags);
