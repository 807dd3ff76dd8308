// Transaction helper shared by the importers and the settings: every change is all or nothing.
#pragma once

#include <functional>
#include <string>

namespace db {
class connection;
}

// The calling thread's connection; raises db::db_error when the database cannot be opened.
db::connection& store_connection();

// Runs body inside a counted transaction on the calling thread's connection and commits. Any exception
// from the body (a database error, a malformed number) rolls the transaction back, writes "<what>: <message>"
// to the standard error stream and gives false; nothing of the body stays.
// When error_text is given it receives the message as well.
bool run_in_transaction(const std::string& what, const std::function<void(db::connection&)>& body,
                        std::string* error_text = nullptr);

// Rolls back without letting a refused rollback escape (its message goes to the standard error stream).
void rollback_quietly(db::connection& conn) noexcept;
