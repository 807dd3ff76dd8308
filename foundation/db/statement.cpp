// Prepared statements: the SQLite calls behind the tuple templates of statement.h.
#include "foundation/db/statement.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/db/connection.h"

namespace db {
namespace detail {

namespace {

// A value that could not be bound (no memory for its copy, too big) must stop the statement: run anyway,
// it would store NULL in the value's place and report success.
void check_bind(int rc) {
    // An index beyond the statement's parameters (SQLITE_RANGE) is let through, so binding a value
    // the SQL has no place for is no error; every other failure throws.
    if (rc != SQLITE_OK && rc != SQLITE_RANGE)
        throw db_error(std::string("can't bind a value: ") + sqlite3_errstr(rc));
}

}  // namespace

void bind_null(sqlite3_stmt* stmt, int index) {
    check_bind(sqlite3_bind_null(stmt, index));
}

void bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value) {
    check_bind(sqlite3_bind_int64(stmt, index, value));
}

void bind_double(sqlite3_stmt* stmt, int index, double value) {
    check_bind(sqlite3_bind_double(stmt, index, value));
}

void bind_text(sqlite3_stmt* stmt, int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, so the view need not
    // outlive it; the explicit size keeps embedded zero bytes and needs no terminator.
    check_bind(sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void bind_stream(sqlite3_stmt* stmt, int index, std::istream& in) {
    // Clearing the flags of an earlier read lets the seeks work; the blob is always the whole
    // stream from its start, whatever position the caller left it at.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) throw db_error("can't read the stream bound as a blob");
    if (size == 0) {
        bind_null(stmt, index);  // an empty stream stores NULL
        return;
    }
    // Allocated with malloc because std::free is what SQLite is given to release it.
    void* buffer = std::malloc(static_cast<std::size_t>(size));
    if (!buffer) throw db_error("out of memory binding a blob");
    if (!in.read(static_cast<char*>(buffer), size)) {
        std::free(buffer);
        throw db_error("can't read the stream bound as a blob");
    }
    // SQLite owns the buffer from here and frees it, even when binding fails.
    check_bind(sqlite3_bind_blob64(stmt, index, buffer, static_cast<sqlite3_uint64>(size), std::free));
}

bool column_is_null(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

std::int64_t column_int64(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_int64(stmt, column);
}

int column_int(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_int(stmt, column);
}

double column_double(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_double(stmt, column);
}

void column_text(sqlite3_stmt* stmt, int column, std::string& target) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    // A NULL column leaves target as it was rather than emptying it.
    if (text) target.assign(reinterpret_cast<const char*>(text));
}

void column_blob(sqlite3_stmt* stmt, int column, std::ostream& target) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int bytes = sqlite3_column_bytes(stmt, column);
    // A NULL or empty blob writes nothing to target.
    if (data && bytes >= 1) target.write(static_cast<const char*>(data), bytes);
}

}  // namespace detail

namespace {

std::string column_as_text(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    // NULL becomes the empty string, so in a text row NULL and '' look alike.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::vector<std::string> row_as_texts(sqlite3_stmt* stmt, int columns) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        row.push_back(column_as_text(stmt, c));
    return row;
}

}  // namespace

statement::~statement() {
    finalize();
}

void statement::finalize() {
    // Clearing stmt_ makes a second call do nothing, which the destructor relies on after step_row
    // or step_once has already finalized.
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

void statement::prepare(const std::string& sql) {
    prepare_unbound(sql);
}

void statement::prepare(const std::string& sql, const std::string& param) {
    prepare_unbound(sql);
    if (param_count_ >= 1) detail::bind_text(stmt_, 1, param);
}

void statement::prepare_unbound(const std::string& sql) {
    // Counts are zeroed before anything can throw, so a failed prepare leaves a statement with no
    // parameters and no columns.
    finalize();
    sql_ = sql;
    param_count_ = 0;
    column_count_ = 0;
    if (!connection_ || !connection_->is_open()) throw db_error(sql + "no database connection");
    // The v2 interface re-prepares by itself after another connection changed the schema.
    if (sqlite3_prepare_v2(connection_->handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw db_error(sql + sqlite3_errmsg(connection_->handle()));
    }
    // SQL holding only whitespace or comments prepares without error but gives no statement.
    if (!stmt_) throw db_error(sql + "no statement in the SQL text");
    column_count_ = sqlite3_column_count(stmt_);
    param_count_ = sqlite3_bind_parameter_count(stmt_);
}

void statement::raise_with_sql(bool finalize_after) {
    // The statement's own handle: its connection may have been reopened since it was prepared.
    sqlite3* handle = sqlite3_db_handle(stmt_);
    // The failure is captured before the reset and finalize calls below run on the same handle.
    db_error failure = failure_on(handle, sql_ + sqlite3_errmsg(handle));
    sqlite3_reset(stmt_);  // releases the locks the failed step held
    if (finalize_after) finalize();
    // After a reopen the connection no longer owns the handle the statement ran on, so it is not
    // told of this failure.
    if (connection_ && connection_->handle() == handle) connection_->after_failed_statement();
    throw failure;
}

bool statement::step_row() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // Finalizing at the end of the rows makes later fetch_row calls return false at once and
        // ends fetch_all's loop.
        finalize();
        return false;
    }
    // A failed read must not look like an empty result.
    raise_with_sql(true);
}

bool statement::fetch_row(std::vector<std::string>& row) {
    if (!stmt_) return false;
    // A statement without result columns, such as an insert, has nothing to fetch.
    if (column_count_ == 0) throw db_error("empty cursor");
    if (!step_row()) return false;
    row = row_as_texts(stmt_, column_count_);
    return true;
}

std::vector<std::vector<std::string>> statement::fetch_all() {
    std::vector<std::vector<std::string>> rows;
    while (stmt_ && step_row())
        rows.push_back(row_as_texts(stmt_, column_count_));
    return rows;
}

void statement::reset_for_execute() {
    if (!stmt_) throw db_error(sql_ + "statement is not prepared");
    // Resetting keeps earlier bindings; execute_rows rebinds every parameter for each row anyway.
    sqlite3_reset(stmt_);
}

bool statement::step_execute() {
    const int rc = sqlite3_step(stmt_);
    // A row counts as success: only the first step runs, and its rows are not read.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
    raise_with_sql(false);
}

bool statement::step_once() {
    if (!stmt_) throw db_error(sql_ + "statement is not prepared");
    const bool ok = step_execute();
    // On failure raise_with_sql(false) throws before this, leaving the statement to the
    // destructor.
    finalize();
    return ok;
}

bool statement::execute_rows(const std::vector<std::vector<std::string>>& rows) {
    bool ok = true;
    for (const auto& row : rows) {
        // For "insert into t values (?, ?)" a row of three values throws before it is bound; the
        // rows before it have already run.
        if (static_cast<int>(row.size()) != param_count_)
            throw db_error("mismatched tuple input value counts");
        reset_for_execute();
        for (int i = 0; i < param_count_; ++i)
            detail::bind_text(stmt_, i + 1, row[static_cast<std::size_t>(i)]);
        ok = step_execute();
    }
    // Every failing step throws, so the result is true whenever this returns; an empty rows list
    // runs nothing and gives true.
    return ok;
}

}  // namespace db
