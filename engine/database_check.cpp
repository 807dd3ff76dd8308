// The file is never opened for writing here. A journal that a crash left beside it must be rolled back before
// its content can be read; SQLite does that on any open that may write, which would change the journal and
// the file. Such a file is copied with its journal, and the copy is rolled back and read instead.
#include "engine/database_check.h"

#include <filesystem>
#include <stdexcept>

#include "foundation/log.h"
#include "foundation/utilities.h"

namespace {

void remove_with_side_files(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    for (const char* side : database_side_files)
        std::filesystem::remove(path + side, ignored);
}

// A connection on the committed content of a database file that leaves the file and the files beside it as
// they were found.
class committed_view {
  public:
    explicit committed_view(const std::string& path) {
        // A write-ahead log is read through shared memory that readers write to: only a copy leaves it as
        // it was.
        if (!file_exists(path + "-wal")) {
            conn_.open_read_only(path);
            if (!db::rollback_pending(conn_)) return;
            conn_.close();
        }
        copy_ = path + ".checking";
        log_line("checking a copy of the database: a journal waits to be rolled back");
        remove_with_side_files(copy_);
        try {
            copy_with_side_files(path);
            conn_.open(copy_);
        } catch (...) {
            remove_with_side_files(copy_);
            throw;
        }
    }
    ~committed_view() {
        conn_.close();
        if (!copy_.empty()) remove_with_side_files(copy_);
    }
    committed_view(const committed_view&) = delete;
    committed_view& operator=(const committed_view&) = delete;

    db::connection& conn() { return conn_; }

  private:
    void copy_with_side_files(const std::string& path) const {
        std::error_code error;
        std::filesystem::copy_file(path, copy_, error);
        for (const char* side : database_side_files)
            if (!error && file_exists(path + side))
                std::filesystem::copy_file(path + side, copy_ + side, error);
        if (error) throw std::runtime_error("the database can't be copied for its check: " + error.message());
    }

    db::connection conn_;
    std::string copy_;
};

}  // namespace

database_check check_database_file(const std::string& path, std::chrono::milliseconds budget) {
    database_check check;
    try {
        committed_view view(path);
        const db::integrity_report report = db::check_integrity(view.conn(), budget);
        check.verdict = report.verdict;
        check.detail = report.detail;
        if (check.verdict == db::integrity::damaged) check.user_rows = read_user_rows(view.conn());
    } catch (const db::db_error& e) {
        check.verdict = e.damaged() ? db::integrity::damaged : db::integrity::unfinished;
        check.detail = e.what();
    } catch (const std::exception& e) {
        check.detail = e.what();
    }
    return check;
}

user_rows_read read_user_rows_from(const std::string& path) {
    try {
        committed_view view(path);
        return read_user_rows(view.conn());
    } catch (const std::exception& e) {
        user_rows_read none;
        none.problems.push_back(e.what());
        return none;
    }
}
