// The local store's statements, each on the thread's connection unless one is passed.
#include "store/local_store.h"

#include <iostream>
#include <optional>
#include <tuple>

#include "foundation/db/registry.h"
#include "foundation/db/statement.h"

namespace {

void report(const db::db_error& e) {
    std::cerr << e.what() << std::endl;
}

// The first text above every text that begins with prefix, in byte order; none when no such text exists
// (an empty prefix, or one of 0xFF bytes only).
std::optional<std::string> prefix_end(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF)
        prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// A prefix test as a key range: exact and case-sensitive (ids compare byte by byte), free of LIKE
// wildcards in the caller's text, and served by the key's index.
template <class Run>
void with_prefix_range(const std::string& prefix, const std::string& head, Run&& run) {
    if (const auto end = prefix_end(prefix)) {
        run(head + " id >= ? and id < ?", std::make_tuple(prefix, *end));
    } else {
        run(head + " id >= ?", std::make_tuple(prefix));
    }
}

void collect_ids(const std::string& sql, const auto& params, std::vector<std::string>& ids) {
    db::statement s(db::get_connection());
    s.prepare(sql, params);
    std::string id;
    while (s.fetch_value(id))
        ids.push_back(id);
}

void put(db::connection& conn, const std::string& id, double mod_time, std::istream& in) {
    conn.execute("replace into file_system (id, mod_time, data) VALUES(?, ?, ?)",
                 std::forward_as_tuple(id, mod_time, in));
}

double read_double(db::connection& conn, const std::string& sql, const std::string& id) {
    db::statement s(conn);
    s.prepare(sql, id);
    double value = 0;
    s.fetch_value(value);
    return value;
}

bool row_exists(const std::string& sql, const std::string& id) {
    db::statement s(db::get_connection());
    s.prepare(sql, id);
    std::vector<std::string> row;
    return s.fetch_row(row);
}

void run_one(const std::string& sql, const auto& params) {
    db::get_connection().execute(sql, params);
}

}  // namespace

void file_cache_put(const std::string& id, double mod_time, std::istream& in) {
    try {
        put(db::get_connection(), id, mod_time, in);
    } catch (const db::db_error& e) {
        report(e);
    }
}

void file_cache_put(db::connection& conn, const std::string& id, double mod_time, std::istream& in) {
    try {
        put(conn, id, mod_time, in);
    } catch (const db::db_error& e) {
        report(e);
    }
}

double file_cache_time(const std::string& id) {
    try {
        return read_double(db::get_connection(), "select mod_time from file_system where id=?", id);
    } catch (const db::db_error& e) {
        report(e);
        return 0;
    }
}

bool file_cache_get(const std::string& id, std::ostream& out) {
    try {
        db::statement s(db::get_connection());
        s.prepare("select data from file_system where id=?", id);
        return s.fetch_value(out);
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
}

bool file_cache_contains(const std::string& id) {
    try {
        return row_exists("select mod_time from file_system where id=?", id);
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
}

void file_cache_remove(const std::string& id) {
    try {
        run_one("delete from file_system where id=?", std::make_tuple(id));
    } catch (const db::db_error& e) {
        report(e);
    }
}

bool file_cache_list(const std::string& prefix, std::vector<std::string>& ids) {
    try {
        with_prefix_range(prefix, "select id from file_system where",
                          [&](const std::string& sql, const auto& params) { collect_ids(sql, params, ids); });
    } catch (const db::db_error& e) {
        report(e);
    }
    return !ids.empty();
}

void file_cache_remove_list(const std::vector<std::string>& ids) {
    try {
        for (const auto& id : ids)
            run_one("delete from file_system where id=?", std::make_tuple(id));
    } catch (const db::db_error& e) {
        report(e);
    }
}

bool file_cache_list_expired(const std::string& prefix, double time, std::vector<std::string>& ids) {
    try {
        with_prefix_range(prefix, "select id from file_system where mod_time < ? and",
                          [&](const std::string& sql, const auto& params) {
                              collect_ids(sql, std::tuple_cat(std::make_tuple(time), params), ids);
                          });
    } catch (const db::db_error& e) {
        report(e);
    }
    return !ids.empty();
}

void file_cache_expire(const std::string& prefix, double time) {
    try {
        with_prefix_range(prefix, "delete from file_system where mod_time < ? and",
                          [&](const std::string& sql, const auto& params) {
                              run_one(sql, std::tuple_cat(std::make_tuple(time), params));
                          });
    } catch (const db::db_error& e) {
        report(e);
    }
}

void reset_file_cache() {
    try {
        auto& conn = db::get_connection();
        conn.exec("drop table file_system");
        conn.exec("create table file_system (id text primary key, mod_time real, data blob)");
    } catch (const db::db_error& e) {
        report(e);
    }
}

double get_package_time(const std::string& id) {
    try {
        return read_double(db::get_connection(), "select time from packages where id=?", id);
    } catch (const db::db_error& e) {
        report(e);
        return 0;
    }
}

void set_package_time(const std::string& id, double time) {
    try {
        run_one("replace into packages (id, time) VALUES(?, ?)", std::make_tuple(id, time));
    } catch (const db::db_error& e) {
        report(e);
    }
}

void remove_package(const std::string& id) {
    try {
        run_one("delete from packages where id=?", std::make_tuple(id));
    } catch (const db::db_error& e) {
        report(e);
    }
}

double get_app_setting(db::connection& conn, const std::string& id) {
    try {
        return read_double(conn, "select value from app_settings where id=?", id);
    } catch (const db::db_error& e) {
        report(e);
        return 0;
    }
}

double get_app_setting(const std::string& id) {
    try {
        return get_app_setting(db::get_connection(), id);
    } catch (const db::db_error& e) {
        report(e);
        return 0;
    }
}

void set_app_setting(db::connection& conn, const std::string& id, double value) {
    try {
        conn.execute("replace into app_settings (id, value) VALUES(?, ?)", std::make_tuple(id, value));
    } catch (const db::db_error& e) {
        report(e);
    }
}

void set_app_setting(const std::string& id, double value) {
    try {
        set_app_setting(db::get_connection(), id, value);
    } catch (const db::db_error& e) {
        report(e);
    }
}

// Reads through the connection it is given, so a caller inside its own transaction sees its own writes.
std::string get_app_string(db::connection& conn, const std::string& id) {
    try {
        db::statement s(conn);
        s.prepare("select value from app_strings where id=?", id);
        std::string value;
        s.fetch_value(value);
        return value;
    } catch (const db::db_error& e) {
        report(e);
        return {};
    }
}

std::string get_app_string(const std::string& id) {
    try {
        return get_app_string(db::get_connection(), id);
    } catch (const db::db_error& e) {
        report(e);
        return {};
    }
}

void set_app_string(db::connection& conn, const std::string& id, const std::string& value) {
    try {
        conn.execute("replace into app_strings (id, value) VALUES(?, ?)", std::make_tuple(id, value));
    } catch (const db::db_error& e) {
        report(e);
    }
}

void set_app_string(const std::string& id, const std::string& value) {
    try {
        set_app_string(db::get_connection(), id, value);
    } catch (const db::db_error& e) {
        report(e);
    }
}

bool has_app_string(const std::string& id) {
    try {
        return row_exists("select value from app_strings where id=?", id);
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
}

bool get_window_rect(const std::string& id, rect& r) {
    try {
        db::statement s(db::get_connection());
        s.prepare("select left, top, right, bottom from window_loc where id=?", id);
        rect found = r;
        if (!s.fetch(std::tie(found.left, found.top, found.right, found.bottom))) return false;
        r = found;
        return true;
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
}

void set_window_rect(const std::string& id, const rect& r) {
    try {
        run_one("replace into window_loc (id, left, top, right, bottom) VALUES(?, ?, ?, ?, ?)",
                std::make_tuple(id, r.left, r.top, r.right, r.bottom));
    } catch (const db::db_error& e) {
        report(e);
    }
}

bool get_window_pos(const std::string& id, point& p) {
    try {
        db::statement s(db::get_connection());
        s.prepare("select left, top from window_loc where id=?", id);
        point found = p;
        if (!s.fetch(std::tie(found.x, found.y))) return false;
        p = found;
        return true;
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
}

void set_window_pos(const std::string& id, const point& p) {
    set_window_rect(id, rect(p.x, p.y, p.x, p.y));
}
