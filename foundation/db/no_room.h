// Telling the user once that the database's disk is full: the layer notes every write that failed for lack
// of room, whatever thread and caller it came from, and hands the first one's folder to the installed
// handler.
#pragma once

#include <functional>
#include <string>

namespace db {

// Called with the folder of the database file the first time a write fails for lack of room; the handler may
// run on any thread. The default does nothing.
void set_no_room_handler(std::function<void(const std::string& folder)> handler);

// Notes a failed write on the connection's file; the handler runs for the first one of the run only.
void note_no_room(const std::string& database_file);

// Lets the next failed write reach the handler again (a new run, in tests).
void reset_no_room_notice();

}  // namespace db
