// One open SQLite database with its nested-transaction count; each thread works on its own connection,
// handed out by db::get_connection (registry.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>

#include "foundation/db/db_error.h"
#include "foundation/db/statement.h"

struct sqlite3;

namespace db {

// How long a statement waits for another program's lock before it fails.
inline constexpr int busy_timeout_ms = 10000;

// How long a statement of a connection waits for a lock: for one that another program holds, and for one
// that a write transaction of this program holds on the same file. A write of this program ends when its
// work is done (an import may take minutes), so it is waited out; the second limit only ends a wait that
// could not end otherwise.
struct busy_limits {
    std::chrono::milliseconds other_program{busy_timeout_ms};
    std::chrono::milliseconds this_program{std::chrono::minutes(10)};
};
// For every connection from now on; tests shorten the first.
void set_busy_limits(busy_limits limits);
busy_limits current_busy_limits();

// The db_error for the connection's last failure, with SQLite's code and the system's reason; a write that
// failed for lack of room is also noted for the user (no_room.h).
db_error failure_on(sqlite3* handle, const std::string& message);

class connection {
  public:
    connection() = default;
    // Opens the file at once; a failure raises db_error.
    explicit connection(const std::string& path);
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    void open(const std::string& path);
    // Opens an existing file for reading only: nothing is written to it or beside it, and a journal a crash
    // left beside it is not rolled back (reading then fails; see integrity.h). Defined in integrity.cpp.
    // Waits for another connection's lock for `busy_ms` at most.
    void open_read_only(const std::string& path, int busy_ms = busy_timeout_ms);
    // Opens an existing file for reading only and without taking any lock, so that no writer ever waits for
    // it. What it reads may be torn by another connection's commit: the reader must find out whether one
    // came between. Defined in integrity.cpp.
    void open_unlocked(const std::string& path);
    void close();
    bool is_open() const { return handle_ != nullptr; }
    sqlite3* handle() const { return handle_; }

    // Runs SQL text without reading results.
    void exec(const std::string& sql);

    // Nested transactions: only the outermost begin and commit reach the database. See connection.cpp for
    // what an inner rollback does.
    void begin();
    void commit();
    void rollback();
    int transaction_depth() const { return transaction_depth_; }
    // Called when a statement on this connection failed; see connection.cpp.
    void after_failed_statement() noexcept;

    // A one-shot statement with parameters; true when the step gave a row or finished.
    template <detail::tuple_like Tuple>
    bool execute(const std::string& sql, const Tuple& params);
    bool execute(const std::string& sql) { return execute(sql, std::tuple<>()); }

    std::int64_t last_insert_rowid() const;
    bool table_exists(const std::string& name);

  private:
    bool in_transaction() const;
    void end_open_transaction() noexcept;
    static int on_busy(void* self, int attempts);
    // Counts this connection's write transaction among the program's writers of its file, or stops counting
    // it.
    void count_write(bool writing) noexcept;

    sqlite3* handle_ = nullptr;
    // The file as SQLite names it, the key of the program's writers.
    std::string file_;
    bool counted_write_ = false;
    std::chrono::steady_clock::time_point busy_since_;
    std::int32_t transaction_depth_ = 0;
    // Set when an inner level rolled back: the outermost commit then rolls everything back.
    bool doomed_ = false;
};

template <detail::tuple_like Tuple>
bool connection::execute(const std::string& sql, const Tuple& params) {
    statement s(this);
    s.prepare_unbound(sql);
    if (s.param_count() != static_cast<int>(std::tuple_size_v<std::remove_cvref_t<Tuple>>)) {
        s.finalize();
        throw db_error("sql input parameter count mismatch");
    }
    s.bind_tuple(params);
    return s.step_once();
}

}  // namespace db
