// The one exception type of the database layer: every database failure reaches callers as a db::db_error
// whose message is the SQL text followed by SQLite's own text, or one of the layer's fixed texts.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class db_error : public std::runtime_error {
  public:
    explicit db_error(const std::string& message, int code = 0, int system_errno = 0)
        : std::runtime_error(message), code_(code), system_errno_(system_errno) {}

    // SQLite's primary result code when SQLite reported the failure, 0 for the layer's own texts.
    int code() const { return code_; }
    // The operating system's error number behind an I/O failure, 0 when there was none.
    int system_errno() const { return system_errno_; }
    // Another connection held the file longer than the busy timeout: the database is in use, not broken.
    bool busy() const;
    // A write failed because the disk (or the process's file-size limit) left no room for it.
    bool no_room() const;
    // The file is no database, or its pages contradict each other.
    bool damaged() const;
    // SQLite's general text for the failure and the system's reason, without the SQL: for the user.
    std::string reason() const;

  private:
    int code_;
    int system_errno_;
};

}  // namespace db
