// Opening, closing and the nested transactions of one database connection.
#include "foundation/db/connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "foundation/db/no_room.h"
#include "foundation/error_sink.h"

namespace db {

namespace {

// SQLite creates a missing file with mode 0644 less the umask; the database holds the user's own data, so
// it is made beforehand, readable by the user alone, and an older one readable by others is closed to them.
// The open follows a symbolic link, dangling or relative, to the file SQLite will open. Read-only access is
// enough to create the file and to change its mode, and leaves a file the user made read-only that way.
// SQLite gives its journal the mode of the database.
void create_private_file(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return;  // SQLite's own open then says why
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

std::atomic<std::chrono::milliseconds::rep> other_program_ms{busy_timeout_ms};
std::atomic<std::chrono::milliseconds::rep> this_program_ms{busy_limits{}.this_program.count()};

// The write transactions this program holds open, by file.
std::mutex writers_mutex;
std::map<std::string, int>& writers() {
    static std::map<std::string, int> by_file;
    return by_file;
}

int writers_of(const std::string& file) {
    std::lock_guard lock(writers_mutex);
    const auto it = writers().find(file);
    return it == writers().end() ? 0 : it->second;
}

}  // namespace

void set_busy_limits(busy_limits limits) {
    other_program_ms = limits.other_program.count();
    this_program_ms = limits.this_program.count();
}

busy_limits current_busy_limits() {
    return {std::chrono::milliseconds(other_program_ms.load()),
            std::chrono::milliseconds(this_program_ms.load())};
}

bool db_error::busy() const {
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

// SQLite says "full" when a write came up short; a write refused outright by the file-size limit (EFBIG) or
// a quota reaches it as an I/O error with the system's reason.
bool db_error::no_room() const {
    if (code_ == SQLITE_FULL) return true;
    return code_ == SQLITE_IOERR &&
           (system_errno_ == ENOSPC || system_errno_ == EFBIG || system_errno_ == EDQUOT);
}

bool db_error::damaged() const {
    return code_ == SQLITE_NOTADB || code_ == SQLITE_CORRUPT;
}

std::string db_error::reason() const {
    std::string text = code_ ? sqlite3_errstr(code_) : what();
    if (system_errno_ != 0) text += std::string(": ") + std::strerror(system_errno_);
    return text;
}

db_error failure_on(sqlite3* handle, const std::string& message) {
    const int code = sqlite3_errcode(handle) & 0xFF;
    int system_errno = sqlite3_system_errno(handle);
    // SQLite takes the system's reason from errno after it has cleaned up, which may have cleared it; the
    // database file keeps the reason its own last failed call met.
    if (code == SQLITE_IOERR && system_errno == 0)
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_LAST_ERRNO, &system_errno);
    db_error e(message, code, system_errno);
    if (e.no_room()) {
        const char* file = sqlite3_db_filename(handle, "main");
        note_no_room(file ? file : "");
    }
    return e;
}

connection::connection(const std::string& path) {
    open(path);
}

connection::~connection() {
    close();
}

void connection::open(const std::string& path) {
    close();
    create_private_file(path);
    sqlite3* handle = nullptr;
    if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK) {
        const db_error failure =
            handle ? failure_on(handle, sqlite3_errmsg(handle)) : db_error("out of memory");
        sqlite3_close_v2(handle);
        throw failure;
    }
    if (!handle) throw db_error("can't open database: " + path);
    // Named first: a connection whose constructor throws is never closed, so nothing may throw once it
    // holds the handle.
    const char* file = sqlite3_db_filename(handle, "main");
    try {
        file_ = file ? file : "";
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    handle_ = handle;
    sqlite3_busy_handler(handle_, &connection::on_busy, this);
}

// Waits a little longer at each attempt, as SQLite's own timeout does. A lock held by another program is
// waited for a bounded time; one that a write of this program holds is waited out, as that write ends
// when its work does. (An in-memory or temporary file is this connection's alone.)
int connection::on_busy(void* self, int attempts) {
    auto* c = static_cast<connection*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) c->busy_since_ = now;
    const auto waited = now - c->busy_since_;
    const busy_limits limits = current_busy_limits();
    bool wait = waited < limits.other_program;
    if (!wait && !c->file_.empty() && waited < limits.this_program)
        wait = writers_of(c->file_) - (c->counted_write_ ? 1 : 0) > 0;
    if (!wait) return 0;
    static constexpr int pauses_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int last = static_cast<int>(std::size(pauses_ms)) - 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauses_ms[std::min(attempts, last)]));
    return 1;
}

void connection::count_write(bool writing) noexcept {
    if (writing == counted_write_ || file_.empty()) return;
    std::lock_guard lock(writers_mutex);
    if (writing) {
        // Without room to count it, the write goes uncounted: another writer then waits only its limit.
        try {
            ++writers()[file_];
        } catch (const std::bad_alloc&) {
            return;
        }
        counted_write_ = true;
        return;
    }
    const auto it = writers().find(file_);
    if (it != writers().end() && --it->second <= 0) writers().erase(it);
    counted_write_ = false;
}

void connection::close() {
    count_write(false);
    // The v2 close leaves the handle to its unfinalised statements until they are finalised, so a
    // statement object that outlives its connection stays harmless.
    if (handle_) sqlite3_close_v2(handle_);
    handle_ = nullptr;
    file_.clear();
    transaction_depth_ = 0;
    doomed_ = false;
}

void connection::exec(const std::string& sql) {
    if (!handle_) throw db_error(sql + "no database connection");
    char* error = nullptr;
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        db_error failure = failure_on(handle_, sql + (error ? error : sqlite3_errmsg(handle_)));
        sqlite3_free(error);
        after_failed_statement();
        throw failure;
    }
}

// A hard error (no memory, a full disk, an I/O error) can make SQLite roll the whole transaction back by
// itself, even when the caller goes on and handles the error. The statements after it would then autocommit
// one by one and store half a unit of work. The transaction is held again and doomed instead, so that the
// outermost commit rolls back and reports the failure, as after an inner rollback.
void connection::after_failed_statement() noexcept {
    if (transaction_depth_ == 0 || in_transaction()) return;
    doomed_ = true;
    if (sqlite3_exec(handle_, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
        report_error(std::string("begin immediate: ") + sqlite3_errmsg(handle_));
}

bool connection::in_transaction() const {
    return handle_ && sqlite3_get_autocommit(handle_) == 0;
}

// "begin immediate" takes the write lock at once. A deferred transaction that reads before it writes can
// meet another writer in a lock upgrade that SQLite fails at once, without waiting out the busy timeout.
void connection::begin() {
    if (++transaction_depth_ != 1) return;
    doomed_ = false;
    try {
        exec("begin immediate");
    } catch (...) {
        transaction_depth_ = 0;
        throw;
    }
    count_write(true);
}

void connection::commit() {
    if (transaction_depth_ <= 0) {
        transaction_depth_ = 0;
        return;
    }
    if (--transaction_depth_ > 0) return;
    if (doomed_) {
        doomed_ = false;
        end_open_transaction();
        throw db_error("commit: the transaction was rolled back by a nested rollback");
    }
    try {
        exec("commit");
    } catch (...) {
        // A commit that met a lock it could not wait out leaves the transaction open for the rollback.
        if (!in_transaction()) count_write(false);
        throw;
    }
    count_write(false);
}

// An inner rollback does not end the transaction: rolling back at once would let the outer caller's later
// statements autocommit one by one, storing half a unit of work. The transaction stays open and is marked
// doomed instead; the outermost commit then rolls it all back and reports that as a failure. (A savepoint
// would keep the outer part and commit it without the inner part, which callers do not expect either.)
// Rollback runs inside callers' error handlers, so it never throws: with no transaction open it does
// nothing, and a failure to roll back goes to the error stream.
void connection::rollback() {
    if (transaction_depth_ > 1) {
        --transaction_depth_;
        doomed_ = true;
        if (!in_transaction()) {
            // SQLite ended the transaction itself after a hard error; hold the outer statements again.
            try {
                exec("begin immediate");
            } catch (const db_error& e) {
                report_error(e.what());
            }
        }
        return;
    }
    transaction_depth_ = 0;
    doomed_ = false;
    end_open_transaction();
}

void connection::end_open_transaction() noexcept {
    if (in_transaction()) {
        try {
            exec("rollback");
        } catch (const db_error& e) {
            report_error(e.what());
        }
    }
    if (!in_transaction()) count_write(false);
}

std::int64_t connection::last_insert_rowid() const {
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

bool connection::table_exists(const std::string& name) {
    static const char* const queries[] = {
        "select name from sqlite_master where type IN ('table','view') AND name=?",
        "select name from sqlite_temp_master where type IN ('table','view') AND name=?",
    };
    if (!handle_) throw db_error("no database connection");
    for (const char* sql : queries) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw db_error(sqlite3_errmsg(handle_));
        }
        if (sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw db_error(sqlite3_errmsg(handle_));
        }
        const bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        if (found) return true;
    }
    return false;
}

}  // namespace db
