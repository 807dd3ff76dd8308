// The file is never opened for writing here. A journal that a crash left beside it must be rolled back before
// its content can be read, and a write-ahead log is read through shared memory that readers write to; SQLite
// would change the files beside it in both cases. Such a file is copied with them, when that fits in the
// check's budget and leaves room in the folder, and the copy is read instead; otherwise the check is cut and
// left to the full check after the start, which reads the file once the program has opened it.
#include "engine/database_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/database_location.h"
#include "engine/user_data_file.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

namespace {

using check_clock = std::chrono::steady_clock;

// Room a copy must leave in the folder, so that the check never fills the disk the database writes to.
constexpr std::uintmax_t copy_headroom = 64ull << 20;

void remove_with_side_files(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    for (const char* side : database_side_files)
        std::filesystem::remove(path + side, ignored);
}

std::chrono::milliseconds left_until(check_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - check_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

class file_handle {
  public:
    explicit file_handle(int fd) : fd_(fd) {}
    ~file_handle() {
        if (fd_ >= 0) ::close(fd_);
    }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Copies `from` to the new file `to` in pieces; false when the deadline passed first or a step failed.
bool copy_before(const std::string& from, const std::string& to, check_clock::time_point deadline) {
    const file_handle in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const file_handle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (in.fd() < 0 || out.fd() < 0) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (check_clock::now() >= deadline) return false;
        const ssize_t got = ::read(in.fd(), buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out.fd(), buffer.data() + put, static_cast<std::size_t>(got - put));
            if (n <= 0) return false;
            put += n;
        }
    }
}

std::uintmax_t size_with_side_files(const std::string& path) {
    std::error_code ignored;
    std::uintmax_t size = std::filesystem::file_size(path, ignored);
    for (const char* side : database_side_files)
        if (file_exists(path + side)) size += std::filesystem::file_size(path + side, ignored);
    return size;
}

bool room_for(const std::string& path, std::uintmax_t bytes) {
    struct statvfs fs {};
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
    return static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize >= bytes + copy_headroom;
}

// A connection on the committed content of a database file that leaves the file and the files beside it as
// they were found; not open when that could not be had before the deadline (`why` then says so).
class committed_view {
  public:
    committed_view(const std::string& path, check_clock::time_point deadline) {
        const bool wal = file_exists(path + "-wal");
        if (!wal) {
            // Another connection's lock is waited for within the budget only.
            const auto wait =
                std::min(left_until(deadline).count(), std::chrono::milliseconds::rep{db::busy_timeout_ms});
            conn_.open_read_only(path, static_cast<int>(wait));
            if (!db::rollback_pending(conn_)) return;
            conn_.close();
        }
        const std::string waiting =
            wal ? "a write-ahead log waits to be written into it" : "a journal waits to be rolled back";
        const std::uintmax_t size = size_with_side_files(path);
        if (!room_for(path, size)) {
            why_ = "the database can't be copied for its check: " + waiting +
                   ", and its folder has no room " + "for a copy of " + std::to_string(size) + " bytes";
            log_line(why_);
            return;
        }
        copy_ = path + ".checking";
        log_line("checking a copy of the database: " + waiting);
        remove_with_side_files(copy_);
        try {
            if (!copy_with_side_files(path, deadline)) {
                why_ = "the database can't be copied for its check within its budget: " + waiting;
                log_line(why_);
                remove_with_side_files(copy_);
                copy_.clear();
                return;
            }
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

    bool is_open() const { return conn_.is_open(); }
    const std::string& why() const { return why_; }
    db::connection& conn() { return conn_; }

  private:
    bool copy_with_side_files(const std::string& path, check_clock::time_point deadline) const {
        if (!copy_before(path, copy_, deadline)) return false;
        for (const char* side : database_side_files)
            if (file_exists(path + side) && !copy_before(path + side, copy_ + side, deadline)) return false;
        return true;
    }

    db::connection conn_;
    std::string copy_;
    std::string why_;
};

std::string record_path(const std::string& path) {
    return path + ".damage-found";
}

// The file's device and inode, and its birth time where the file system keeps one (an inode number is given
// again soon after its file is deleted); empty when there is no file.
std::string identity_of(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return {};
    std::string identity = std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor) + " " +
                           std::to_string(st.stx_ino);
    if (st.stx_mask & STATX_BTIME)
        identity += " " + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
    return identity;
}

std::chrono::milliseconds start_budget{database_check_budget_ms};

}  // namespace

database_check check_database_file(const std::string& path, std::chrono::milliseconds budget) {
    database_check check;
    if (std::optional<std::string> found = recorded_damage(path)) {
        log_line("a full check found the database damaged: " + *found);
        check.verdict = db::integrity::damaged;
        check.detail = *found;
        check.user_rows = read_user_rows_from(path);
        return check;
    }
    const auto deadline = check_clock::now() + budget;
    try {
        committed_view view(path, deadline);
        if (!view.is_open()) {
            check.cut = true;
            check.detail = view.why();
            return check;
        }
        const db::integrity_report report = db::check_integrity(view.conn(), left_until(deadline));
        check.verdict = report.verdict;
        check.detail = report.detail;
        check.cut = report.cut;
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
        // Reading the rows is not bounded: the file is known to be damaged and is going aside.
        committed_view view(path, check_clock::time_point::max());
        if (!view.is_open()) throw std::runtime_error(view.why());
        return read_user_rows(view.conn());
    } catch (const std::exception& e) {
        user_rows_read none;
        none.problems.push_back(e.what());
        return none;
    }
}

void record_damage(const std::string& path, const std::string& detail) {
    const std::string identity = identity_of(path);
    if (identity.empty() || !save_whole_file(record_path(path), identity + "\n" + detail))
        log_line("the damage found in " + path + " can't be recorded beside it");
}

void forget_recorded_damage(const std::string& path) {
    delete_file(record_path(path));
}

std::optional<std::string> recorded_damage(const std::string& path) {
    std::ifstream in(record_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string identity;
    std::getline(in, identity);
    std::ostringstream detail;
    detail << in.rdbuf();
    in.close();
    if (!identity.empty() && identity == identity_of(path)) return detail.str();
    // Another file has taken the damaged one's place (it went aside, or the user put one there).
    forget_recorded_damage(path);
    return std::nullopt;
}

std::chrono::milliseconds start_check_budget() {
    return start_budget;
}

void set_start_check_budget(std::chrono::milliseconds budget) {
    start_budget = budget;
}
