// The local store's statements, each on the thread's connection unless one is passed.
#include "store/local_store.h"

#include <optional>
#include <tuple>
#include <type_traits>

#include "foundation/db/registry.h"
#include "foundation/db/statement.h"
#include "foundation/error_sink.h"

namespace {

// Runs a statement's work; a database failure is reported and gives the neutral value (0, false, an empty
// text) instead, so no caller of the local store sees a database error.
template <class Work>
auto reported(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const db::db_error& e) {
        report_error(e.what());
        // For a void work the catch just ends; otherwise {} value-initializes the result, so a
        // double gives 0, a bool false and a string the empty text.
        if constexpr (!std::is_void_v<decltype(work())>) return {};
    }
}

// The first text above every text that begins with prefix, in byte order; none when no such text exists
// (an empty prefix, or one of 0xFF bytes only).
std::optional<std::string> prefix_end(std::string prefix) {
    // A trailing 0xFF byte can't be raised, so it is dropped and the byte before it is raised
    // instead: the bytes 'a', 'b', 0xFF give "ac".
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF)
        prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    // Raising the last byte bounds the range: "http" gives "httq", and every id beginning with
    // "http" lies at or above "http" and below "httq".
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// A prefix test as a key range: exact and case-sensitive (ids compare byte by byte), free of LIKE
// wildcards in the caller's text, and served by the key's index.
template <class Run>
void with_prefix_range(const std::string& prefix, const std::string& head, Run&& run) {
    // Without an upper bound the lower bound alone is exact: an empty prefix matches every row,
    // and in byte order every text at or above an all-0xFF prefix begins with it.
    if (const auto end = prefix_end(prefix)) {
        run(head + " id >= ? and id < ?", std::make_tuple(prefix, *end));
    } else {
        run(head + " id >= ?", std::make_tuple(prefix));
    }
}

// Appends without clearing ids, so entries the caller passed in also make the list functions
// return true.
void collect_ids(const std::string& sql, const auto& params, std::vector<std::string>& ids) {
    db::statement s(db::get_connection());
    s.prepare(sql, params);
    std::string id;
    while (s.fetch_value(id))
        ids.push_back(id);
}

// replace into swaps out the whole earlier row of the same id, data included.
void put(db::connection& conn, const std::string& id, double mod_time, std::istream& in) {
    conn.execute("replace into file_system (id, mod_time, data) VALUES(?, ?, ?)",
                 std::forward_as_tuple(id, mod_time, in));
}

// The value stays 0 when no row matches.
double read_double(db::connection& conn, const std::string& sql, const std::string& id) {
    db::statement s(conn);
    s.prepare(sql, id);
    double value = 0;
    s.fetch_value(value);
    return value;
}

// True for any matching row, whatever its columns hold.
bool row_exists(const std::string& sql, const std::string& id) {
    db::statement s(db::get_connection());
    s.prepare(sql, id);
    std::vector<std::string> row;
    return s.fetch_row(row);
}

// Executes on the thread's connection, with parameters given as a tuple in placeholder order.
void run_one(const std::string& sql, const auto& params) {
    db::get_connection().execute(sql, params);
}

}  // namespace

void file_cache_put(const std::string& id, double mod_time, std::istream& in) {
    reported([&] { put(db::get_connection(), id, mod_time, in); });
}

void file_cache_put(db::connection& conn, const std::string& id, double mod_time, std::istream& in) {
    reported([&] { put(conn, id, mod_time, in); });
}

// Gives 0 both for a missing row and after a database error.
double file_cache_time(const std::string& id) {
    return reported(
        [&] { return read_double(db::get_connection(), "select mod_time from file_system where id=?", id); });
}

bool file_cache_get(const std::string& id, std::ostream& out) {
    return reported([&] {
        db::statement s(db::get_connection());
        s.prepare("select data from file_system where id=?", id);
        return s.fetch_value(out);
    });
}

// True even for a row whose data is NULL, which an empty stream stores.
bool file_cache_contains(const std::string& id) {
    return reported([&] { return row_exists("select mod_time from file_system where id=?", id); });
}

void file_cache_remove(const std::string& id) {
    // Deleting an id that has no row is not an error.
    reported([&] { run_one("delete from file_system where id=?", std::make_tuple(id)); });
}

bool file_cache_list(const std::string& prefix, std::vector<std::string>& ids) {
    reported([&] {
        with_prefix_range(prefix, "select id from file_system where",
                          [&](const std::string& sql, const auto& params) { collect_ids(sql, params, ids); });
    });
    // After a database error, ids keeps what was collected before it, and the result counts those
    // entries.
    return !ids.empty();
}

void file_cache_remove_list(const std::vector<std::string>& ids) {
    reported([&] {
        // The whole loop is one reported block, so the first thrown error ends it; no transaction
        // is opened around the deletes.
        for (const auto& id : ids)
            run_one("delete from file_system where id=?", std::make_tuple(id));
    });
}

bool file_cache_list_expired(const std::string& prefix, double time, std::vector<std::string>& ids) {
    reported([&] {
        with_prefix_range(prefix, "select id from file_system where mod_time < ? and",
                          [&](const std::string& sql, const auto& params) {
                              // The time goes first because the statement puts "mod_time < ?"
                              // before the id bounds; it binds the time, the prefix and, when
                              // there is one, the end.
                              collect_ids(sql, std::tuple_cat(std::make_tuple(time), params), ids);
                          });
    });
    return !ids.empty();
}

void file_cache_expire(const std::string& prefix, double time) {
    reported([&] {
        with_prefix_range(prefix, "delete from file_system where mod_time < ? and",
                          [&](const std::string& sql, const auto& params) {
                              run_one(sql, std::tuple_cat(std::make_tuple(time), params));
                          });
    });
}

void reset_file_cache() {
    reported([&] {
        auto& conn = db::get_connection();
        // If the drop throws, as when the table is missing, the create never runs and the error is
        // reported.
        conn.exec("drop table file_system");
        conn.exec("create table file_system (id text primary key, mod_time real, data blob)");
    });
}

double get_package_time(const std::string& id) {
    return reported(
        [&] { return read_double(db::get_connection(), "select time from packages where id=?", id); });
}

void set_package_time(const std::string& id, double time) {
    // One row per id; a new time overwrites the old one.
    reported([&] { run_one("replace into packages (id, time) VALUES(?, ?)", std::make_tuple(id, time)); });
}

void remove_package(const std::string& id) {
    reported([&] { run_one("delete from packages where id=?", std::make_tuple(id)); });
}

double get_app_setting(db::connection& conn, const std::string& id) {
    return reported([&] { return read_double(conn, "select value from app_settings where id=?", id); });
}

double get_app_setting(const std::string& id) {
    return reported([&] { return get_app_setting(db::get_connection(), id); });
}

void set_app_setting(db::connection& conn, const std::string& id, double value) {
    reported([&] {
        conn.execute("replace into app_settings (id, value) VALUES(?, ?)", std::make_tuple(id, value));
    });
}

void set_app_setting(const std::string& id, double value) {
    reported([&] { set_app_setting(db::get_connection(), id, value); });
}

// Reads through the connection it is given, so a caller inside its own transaction sees its own writes.
std::string get_app_string(db::connection& conn, const std::string& id) {
    return reported([&] {
        db::statement s(conn);
        s.prepare("select value from app_strings where id=?", id);
        std::string value;
        s.fetch_value(value);
        return value;
    });
}

std::string get_app_string(const std::string& id) {
    return reported([&] { return get_app_string(db::get_connection(), id); });
}

void set_app_string(db::connection& conn, const std::string& id, const std::string& value) {
    reported([&] {
        conn.execute("replace into app_strings (id, value) VALUES(?, ?)", std::make_tuple(id, value));
    });
}

void set_app_string(const std::string& id, const std::string& value) {
    reported([&] { set_app_string(db::get_connection(), id, value); });
}

bool has_app_string(const std::string& id) {
    // True even when the stored text is empty, which get_app_string can't tell apart from a
    // missing row.
    return reported([&] { return row_exists("select value from app_strings where id=?", id); });
}

bool get_window_rect(const std::string& id, rect& r) {
    return reported([&] {
        db::statement s(db::get_connection());
        s.prepare("select left, top, right, bottom from window_loc where id=?", id);
        // Fetched into a copy so that r is assigned only after the whole row was read; an error
        // thrown mid-fetch also leaves it as it was.
        rect found = r;
        if (!s.fetch(std::tie(found.left, found.top, found.right, found.bottom))) return false;
        r = found;
        return true;
    });
}

void set_window_rect(const std::string& id, const rect& r) {
    reported([&] {
        run_one("replace into window_loc (id, left, top, right, bottom) VALUES(?, ?, ?, ?, ?)",
                std::make_tuple(id, r.left, r.top, r.right, r.bottom));
    });
}

bool get_window_pos(const std::string& id, point& p) {
    return reported([&] {
        db::statement s(db::get_connection());
        // Reads the left and top of any row, so a window stored with a full rectangle also gives
        // its corner.
        s.prepare("select left, top from window_loc where id=?", id);
        point found = p;
        if (!s.fetch(std::tie(found.x, found.y))) return false;
        p = found;
        return true;
    });
}

void set_window_pos(const std::string& id, const point& p) {
    // The point is stored as an empty rectangle: (40, 25) becomes left 40, top 25, right 40,
    // bottom 25.
    set_window_rect(id, rect(p.x, p.y, p.x, p.y));
}
