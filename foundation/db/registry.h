// The process-wide registry of per-thread connections: every thread reaches the database through its own
// connection, opened on first use.
#pragma once

#include <string>

#include "foundation/db/connection.h"

namespace db {

// The database file every new connection opens; set by the database location at start-up.
void set_database_path(const std::string& path);
std::string database_path();

// The calling thread's connection, opened on first use. Raises db_error when it can't be opened (the next
// call tries again); never returns a closed connection. The reference stays valid until this thread calls
// close_thread_connection or close_all_connections.
connection& get_connection();

// Opens the calling thread's connection when a worker thread starts. A failure goes to the error stream and
// is not fatal: the thread's first real use tries again and reports to its own caller.
void open_thread_connection();

// Closes and forgets the calling thread's connection; threads call it when they end.
void close_thread_connection();

// Closes the calling thread's connection and makes every other thread reopen its own at its next
// get_connection (once it is outside a transaction), so no thread loses a connection it is using.
void close_all_connections();

}  // namespace db
