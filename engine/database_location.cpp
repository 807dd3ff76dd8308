// The database's one place, its self-test, keeping a damaged file aside, and the start-up preparation of
// the file.
#include "engine/database_location.h"

#include <unistd.h>

#include <boost/format.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/services.h"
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
    delete_file(path + "-journal");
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
    for (int n = 2; file_exists(name) || file_exists(name + "-journal"); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// Renames the damaged file (and a journal that belongs to it) beside itself; the new name, or empty with
// the problem set when the folder refuses.
std::string keep_aside(const std::string& path, std::string& problem) {
    const std::string kept = aside_name(path);
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        problem =
            format_text(database_write_error, path,
                        "The damaged file can't be kept aside: " + std::string(std::strerror(errno)) + ".");
        return {};
    }
    const std::string journal = path + "-journal";
    if (file_exists(journal)) std::rename(journal.c_str(), (kept + "-journal").c_str());
    log_line("damaged database kept as " + kept);
    return kept;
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

located_database locate_database() {
    located_database found;
    const std::string folder = data_folder(found.database_problem);
    if (folder.empty()) return refuse(found, found.database_problem);
    const std::string path = os::join_path(folder, database_file_name);
    const bool existed = file_exists(path);
    self_test_outcome outcome = run_self_test(path);
    if (outcome.result == self_test_result::damaged && existed) {
        const std::string kept = keep_aside(path, found.database_problem);
        if (kept.empty()) return refuse(found, found.database_problem);
        found.database_notice = format_text(damaged_database_notice, path, kept);
        log_line(found.database_notice);
        outcome = run_self_test(path);
        if (outcome.result == self_test_result::passed) return take(found, path, true);
    }
    switch (outcome.result) {
        case self_test_result::passed:
            return take(found, path, !existed);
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
