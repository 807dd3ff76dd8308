// The database's one place, its self-test, keeping a damaged file aside, and the start-up preparation of
// the file.
#include "engine/database_location.h"

#include <unistd.h>

#include <boost/format.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/background_check.h"
#include "engine/database_check.h"
#include "engine/services.h"
#include "engine/user_data_file.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "platform/os/folders.h"
#include "platform/ui_loop/ui_loop.h"
#include "store/schema.h"

namespace {

std::string format_text(const char* format, const std::string& a, const std::string& b = {}) {
    boost::format f(format);
    f.exceptions(boost::io::no_error_bits);
    return (f % a % b).str();
}

void delete_database_files(const std::string& path) {
    delete_file(path);
    for (const char* side : database_side_files)
        delete_file(path + side);
}

bool exists_with_side_files(const std::string& path) {
    if (file_exists(path)) return true;
    for (const char* side : database_side_files)
        if (file_exists(path + side)) return true;
    return false;
}

// Waits (up to the busy timeout) for other threads' transactions on the file to end before deleting it, so
// that none is cut in half and no journal of the old file is left beside the new one.
void delete_when_unused(const std::string& path) {
    try {
        db::connection lock(path);
        lock.exec("begin exclusive");
        delete_database_files(path);
        return;
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
    delete_database_files(path);
}

// The per-user data folder the platform would use, for naming it when it can't be made.
std::string intended_data_base() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return home && home[0] ? os::join_path(home, ".local/share") : std::string("~/.local/share");
}

// The "Mirovanta" folder of the per-user data folder, made (mode 0700) when missing; empty with
// the problem set when it can't be.
std::string data_folder(std::string& problem) {
    const auto base = os::user_data_folder();
    if (!base) {
        const std::string wanted = intended_data_base();
        std::error_code ec;
        std::filesystem::create_directories(wanted, ec);
        problem = format_text(data_folder_error, wanted, ec ? ec.message() : "no home folder");
        return {};
    }
    const std::string folder = os::join_path(*base, database_folder_name);
    if (std::filesystem::is_directory(folder) || create_folder(folder)) return folder;
    const int error = errno;
    // Made meanwhile by another process counts; a plain file of that name can't hold the user's data.
    if (error == EEXIST && std::filesystem::is_directory(folder)) return folder;
    problem = format_text(data_folder_error, folder, std::strerror(error));
    return {};
}

enum class self_test_result { passed, damaged, busy, no_room, failed };

struct self_test_outcome {
    self_test_result result = self_test_result::failed;
    std::string cause;  // for the user, when it failed
};

self_test_result classify(const db::db_error& e) {
    if (e.busy()) return self_test_result::busy;
    if (e.no_room()) return self_test_result::no_room;
    if (e.damaged()) return self_test_result::damaged;
    return self_test_result::failed;
}

// Why a database that is no damaged file could not be written, in the words a user needs.
std::string write_cause(const std::string& path, const db::db_error& e) {
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0)
        return std::string("The file can't be written: ") + std::strerror(errno) + ".";
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0)
        return "Its folder can't be written: " + std::string(std::strerror(errno)) + ".";
    return e.reason() + ".";
}

self_test_outcome run_self_test(const std::string& path) {
    log_line("testing database " + path);
    const bool existed = file_exists(path);
    self_test_outcome outcome;
    try {
        db::connection conn(path);
        log_line("db open");
        // A run that ended between create and drop leaves the table behind; without this the file would
        // fail every later test and the user would be moved to an empty database for good.
        conn.exec("drop table if exists test_table");
        conn.exec("create table test_table (id integer primary key, value integer)");
        conn.exec("insert into test_table (id, value) VALUES(1, 1)");
        conn.exec("drop table test_table");
        log_line("db passed tests");
        outcome.result = self_test_result::passed;
    } catch (const db::db_error& e) {
        log_line(e.what());
        outcome.result = classify(e);
        outcome.cause = write_cause(path, e);
    }
    // A file this test made but could not use would wrongly count as an existing database next time.
    if (outcome.result != self_test_result::passed && !existed) delete_database_files(path);
    return outcome;
}

// A free name beside the file that says it was damaged and when it was put aside.
std::string aside_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    for (int n = 2; exists_with_side_files(name); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// Renames the damaged file and the files that belong to it (its journal) beside itself, as they were found;
// the new name, or empty with the problem set when the folder refuses.
std::string keep_aside(const std::string& path, std::string& problem) {
    const std::string kept = aside_name(path);
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        problem =
            format_text(database_write_error, path,
                        "The damaged file can't be kept aside: " + std::string(std::strerror(errno)) + ".");
        return {};
    }
    for (const char* side : database_side_files) {
        const std::string from = path + side;
        // Left beside the new database, the damaged file's journal would be taken for the new one's.
        if (file_exists(from) && std::rename(from.c_str(), (kept + side).c_str()) != 0) {
            log_line("can't keep " + from + " aside; removed: " + std::strerror(errno));
            delete_file(from);
        }
    }
    log_line("damaged database kept as " + kept);
    return kept;
}

// The check of the file's pages, in the log.
database_check checked(const std::string& path) {
    log_line("checking database " + path);
    const auto start = std::chrono::steady_clock::now();
    database_check check = check_database_file(path, start_check_budget());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    switch (check.verdict) {
        case db::integrity::sound:
            log_line("database check passed in " + std::to_string(ms.count()) + " ms");
            break;
        case db::integrity::damaged:
            log_line("database check: damaged: " + check.detail);
            break;
        case db::integrity::unfinished:
            log_line("database check unfinished: " + check.detail);
            break;
    }
    if (check.cut) full_check_due(path);
    return check;
}

// The user's rows wait beside the new database for the start-up to import them, unless rows of an
// interrupted reset already wait there (they are the newer); what the notice says about them.
std::string carry_user_rows(const user_rows_read& rows) {
    for (const std::string& problem : rows.problems)
        log_line("user rows not read: " + problem);
    if (rows.rows == 0) return rows.problems.empty() ? "" : user_rows_unreadable;
    const std::string waiting = reset_user_data_path();
    if (file_exists(waiting) || !save_whole_file(waiting, rows.document)) {
        log_line("the user's rows of the damaged database can't wait in " + waiting);
        return user_rows_not_carried;
    }
    log_line(std::to_string(rows.rows) + " user rows of the damaged database wait in " + waiting);
    return rows.problems.empty() ? user_rows_carried : user_rows_partly_carried;
}

std::string waiting_notices_path() {
    return (std::filesystem::path(db::database_path()).parent_path() / "database_notices.txt").string();
}

void keep_notice_waiting(const std::string& notice) {
    const std::string earlier = waiting_database_notices();
    if (!save_whole_file(waiting_notices_path(), earlier.empty() ? notice : earlier + "\n\n" + notice))
        log_line("the notice can't wait in " + waiting_notices_path());
}

located_database& take(located_database& found, const std::string& path, bool is_new) {
    found.found = true;
    found.database_new = is_new;
    db::set_database_path(path);
    return found;
}

located_database& refuse(located_database& found, const std::string& problem) {
    found.database_problem = problem;
    log_line(problem);
    return found;
}

}  // namespace

bool database_self_test(const std::string& path) {
    return run_self_test(path).result == self_test_result::passed;
}

namespace {

// What the self-test found, for the caller; `path` is taken when it passed.
located_database& settle(located_database& found, const std::string& folder, const std::string& path,
                         const self_test_outcome& outcome, bool is_new) {
    switch (outcome.result) {
        case self_test_result::passed:
            return take(found, path, is_new);
        case self_test_result::busy:
            // The self-test's statements have already waited out the busy timeout.
            log_line("database in use by another process: " + path);
            found.database_in_use = true;
            return refuse(found, database_in_use_error);
        case self_test_result::no_room:
            return refuse(found, no_room_text(folder));
        case self_test_result::damaged:
        case self_test_result::failed:
            break;
    }
    return refuse(found, format_text(database_write_error, path, outcome.cause));
}

// Keeps the damaged file aside, makes a new one and carries the user's rows over: those read while the
// file was checked, else those that can be read from it now.
located_database& replace_damaged(located_database& found, const std::string& folder, const std::string& path,
                                  const std::optional<user_rows_read>& rows_read) {
    const std::string kept = keep_aside(path, found.database_problem);
    if (kept.empty()) return refuse(found, found.database_problem);
    const user_rows_read rows = rows_read ? *rows_read : read_user_rows_from(kept);
    if (!settle(found, folder, path, run_self_test(path), true)) return found;
    found.database_notice = format_text(damaged_database_notice, path, kept) + carry_user_rows(rows);
    log_line(found.database_notice);
    keep_notice_waiting(found.database_notice);
    return found;
}

}  // namespace

located_database locate_database() {
    located_database found;
    const std::string folder = data_folder(found.database_problem);
    if (folder.empty()) return refuse(found, found.database_problem);
    const std::string path = os::join_path(folder, database_file_name);
    const bool existed = file_exists(path);
    if (existed) {
        // Before anything opens the file for writing, which would roll back a journal left beside it.
        database_check check = checked(path);
        if (check.verdict == db::integrity::damaged)
            return replace_damaged(found, folder, path, std::move(check.user_rows));
    }
    const self_test_outcome outcome = run_self_test(path);
    if (outcome.result == self_test_result::damaged && existed)
        return replace_damaged(found, folder, path, std::nullopt);
    return settle(found, folder, path, outcome, !existed);
}

std::string waiting_database_notices() {
    std::ifstream in(waiting_notices_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void forget_database_notices() {
    delete_file(waiting_notices_path());
}

std::string no_room_text(const std::string& folder) {
    return format_text(no_room_notice, folder);
}

void tell_no_room(const std::string& folder) {
    const std::string text = no_room_text(folder);
    log_line(text);
    // Writes fail on worker threads as well; the notice is modal and belongs to the UI thread.
    if (ui_loop* loop = current_ui_loop()) loop->post([text] { engine_calls().message_dialog(text, 0); });
}

void init_database(int flags) {
    if (flags & init_delete_database) {
        // No thread may keep writing to the deleted file: each one reopens at its next get_connection. The
        // second call catches a thread that reopened the old file while the deletion waited.
        db::close_all_connections();
        delete_when_unused(db::database_path());
        db::close_all_connections();
    }
    try {
        create_schema(db::get_connection());
        if (flags & init_forget_window_positions) db::get_connection().exec("delete from window_loc");
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
    log_line("database initialized");
}
