// The database location chain, its self-test, and the start-up preparation of the file.
#include "engine/database_location.h"

#include <iostream>
#include <vector>

#include "foundation/db/database.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "platform/os/folders.h"
#include "store/schema.h"

bool database_new = false;
bool database_in_use = false;

namespace {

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
        std::cerr << e.what() << std::endl;
    }
    delete_database_files(path);
}

// There is no machine-wide data folder that this user may write on Linux, so the first place is the
// per-user one; when that fails, the current directory is the last resort.
std::vector<std::string> candidate_places() {
    std::vector<std::string> places{app_data_path(database_folder_name, database_file_name, true)};
    for (std::string next :
         {user_data_path(database_file_name), os::join_path(os::current_folder(), database_file_name)}) {
        bool seen = false;
        for (const auto& p : places)
            seen = seen || p == next;
        if (!seen) places.push_back(next);
    }
    return places;
}

}  // namespace

namespace {

enum class self_test_result { passed, failed, busy };

self_test_result run_self_test(const std::string& path) {
    log_line("testing database " + path);
    const bool existed = file_exists(path);
    bool passed = false;
    bool busy = false;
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
        passed = true;
    } catch (const db::db_error& e) {
        log_line(e.what());
        busy = e.busy();
    }
    // A file this test made but could not use would wrongly count as an existing database next time.
    if (!passed && !existed) delete_database_files(path);
    return passed ? self_test_result::passed : busy ? self_test_result::busy : self_test_result::failed;
}

}  // namespace

bool database_self_test(const std::string& path) {
    return run_self_test(path) == self_test_result::passed;
}

bool locate_database() {
    database_in_use = false;
    for (const auto& place : candidate_places()) {
        const bool is_new = !file_exists(place);
        // The self-test's statements have already waited out the busy timeout.
        switch (run_self_test(place)) {
            case self_test_result::passed:
                database_new = is_new;
                db::set_database_path(place);
                return true;
            case self_test_result::busy:
                log_line("database in use by another process: " + place);
                database_in_use = true;
                return false;
            case self_test_result::failed:
                break;
        }
    }
    return false;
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
        std::cerr << e.what() << std::endl;
    }
    log_line("database initialized");
}
