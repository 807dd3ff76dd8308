// A prepared SQLite statement and its cursor: parameters are bound from a std::tuple, rows are read into a
// tuple of references (std::tie) to typed variables.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/db/db_error.h"

struct sqlite3_stmt;

namespace db {

class connection;

// The SQLite calls behind the templates, kept out of this header.
namespace detail {
void bind_null(sqlite3_stmt* stmt, int index);
void bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value);
void bind_double(sqlite3_stmt* stmt, int index, double value);
void bind_text(sqlite3_stmt* stmt, int index, std::string_view value);
void bind_stream(sqlite3_stmt* stmt, int index, std::istream& in);
bool column_is_null(sqlite3_stmt* stmt, int column);
std::int64_t column_int64(sqlite3_stmt* stmt, int column);
int column_int(sqlite3_stmt* stmt, int column);
double column_double(sqlite3_stmt* stmt, int column);
void column_text(sqlite3_stmt* stmt, int column, std::string& target);
void column_blob(sqlite3_stmt* stmt, int column, std::ostream& target);

// Parameter and row tuples: std::tuple, std::pair or std::array.
template <class T>
concept tuple_like = requires {
    std::tuple_size<std::remove_cvref_t<T>>::value;
};

template <class T>
inline constexpr bool is_text_v = std::is_convertible_v<const T&, std::string_view>;

template <class T>
void bind_value(sqlite3_stmt* stmt, int index, T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        bind_int64(stmt, index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<V>) {
        if constexpr (std::is_unsigned_v<V> && sizeof(V) >= sizeof(std::int64_t)) {
            if (value > static_cast<V>(INT64_MAX)) throw db_error("integer parameter out of range");
        }
        bind_int64(stmt, index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        bind_double(stmt, index, static_cast<double>(value));
    } else if constexpr (is_text_v<V>) {
        bind_text(stmt, index, std::string_view(value));
    } else if constexpr (std::is_base_of_v<std::istream, V>) {
        bind_stream(stmt, index, value);
    } else {
        throw db_error("unknown data type for insertion");
    }
}

template <class T>
void read_column(sqlite3_stmt* stmt, int column, T& target) {
    if constexpr (std::is_same_v<T, bool>) {
        target = column_int64(stmt, column) != 0;
    } else if constexpr (std::is_same_v<T, std::string>) {
        column_text(stmt, column, target);  // a NULL column keeps the caller's value
    } else if constexpr (std::is_integral_v<T>) {
        target = static_cast<T>(column_int64(stmt, column));
    } else if constexpr (std::is_floating_point_v<T>) {
        target = static_cast<T>(column_double(stmt, column));
    } else if constexpr (std::is_base_of_v<std::ostream, T>) {
        column_blob(stmt, column, target);
    } else {
        static_assert(!sizeof(T*), "no column reading rule for this type");
    }
}
}  // namespace detail

class statement {
  public:
    explicit statement(connection* owner) : connection_(owner) {}
    explicit statement(connection& owner) : connection_(&owner) {}
    ~statement();
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    void prepare(const std::string& sql);
    // Binds the text to parameter 1 when the SQL has a parameter.
    void prepare(const std::string& sql, const std::string& param);
    // Binds the elements from parameter 1 when the SQL has parameters; parameters beyond the tuple stay
    // NULL and elements beyond the parameters are ignored.
    template <detail::tuple_like Tuple>
    void prepare(const std::string& sql, const Tuple& params) {
        prepare_unbound(sql);
        if (param_count_ >= 1) bind_tuple(params);
    }

    // Reads the next row into a tuple of references (std::tie); false when no row is left.
    template <detail::tuple_like Tuple>
    bool fetch(Tuple&& row);
    // The one-column form; the target may also be an output stream, which receives a blob.
    template <class T>
    bool fetch_value(T& target);
    bool fetch_row(std::vector<std::string>& row);
    std::vector<std::vector<std::string>> fetch_all();

    // Re-runs the prepared statement with new parameters; true when the step gave a row or finished.
    template <detail::tuple_like Tuple>
    bool execute(const Tuple& params);
    bool execute() { return execute(std::tuple<>()); }
    bool execute_rows(const std::vector<std::vector<std::string>>& rows);

    void finalize();

    int param_count() const { return param_count_; }
    int column_count() const { return column_count_; }
    const std::string& sql() const { return sql_; }

    // Used by connection::execute.
    void prepare_unbound(const std::string& sql);
    template <class Tuple>
    void bind_tuple(const Tuple& params);
    bool step_once();

  private:
    // Steps once: true on a row, false (statement finalised) when done; an error raises db_error.
    bool step_row();
    void reset_for_execute();
    bool step_execute();
    // Raises sql_ followed by SQLite's message; a failed read also finalises, so no later fetch restarts
    // the query from its first row.
    [[noreturn]] void raise_with_sql(bool finalize_after);

    connection* connection_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    std::int32_t param_count_ = 0;
    std::int32_t column_count_ = 0;
};

template <class Tuple>
void statement::bind_tuple(const Tuple& params) {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<Tuple>>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Elements past the statement's parameters are ignored.
        ((static_cast<int>(I) < param_count_
              ? detail::bind_value(stmt_, static_cast<int>(I) + 1, std::get<I>(params))
              : void()),
         ...);
    }
    (std::make_index_sequence<n>());
}

template <detail::tuple_like Tuple>
bool statement::fetch(Tuple&& row) {
    using T = std::remove_cvref_t<Tuple>;
    constexpr int n = static_cast<int>(std::tuple_size_v<T>);
    if (!stmt_) return false;
    if (column_count_ != n) throw db_error("mismatched tuple output value counts");
    if (!step_row()) return false;
    auto& targets = row;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::read_column(stmt_, static_cast<int>(I), std::get<I>(targets)), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<T>>());
    return true;
}

template <class T>
bool statement::fetch_value(T& target) {
    if (!stmt_) return false;
    if (column_count_ != 1) throw db_error("mismatched output value counts");
    if (!step_row()) return false;
    detail::read_column(stmt_, 0, target);
    return true;
}

template <detail::tuple_like Tuple>
bool statement::execute(const Tuple& params) {
    if (param_count_ != static_cast<int>(std::tuple_size_v<std::remove_cvref_t<Tuple>>)) {
        throw db_error("mismatched tuple input value counts");
    }
    reset_for_execute();
    bind_tuple(params);
    return step_execute();
}

}  // namespace db
