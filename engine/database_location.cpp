// The database's one place, its self-test, keeping a damaged file aside, and the start-up preparation of
// the file.
#include "engine/database_location.h"

#include <fcntl.h>
#include <sys/stat.h>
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
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/background_check.h"
#include "engine/database_check.h"
#include "engine/services.h"
#include "engine/user_data_file.h"
#include "foundation/codecs.h"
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

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// Renames the files that belong to the damaged file (its journal) beside the kept file, as they were found.
void keep_side_files_aside(const std::string& path, const std::string& kept,
                           const std::vector<std::string>& sides) {
    for (const std::string& side : sides) {
        const std::string from = path + side;
        if (!file_exists(from) || file_exists(kept + side)) continue;
        // Left beside the new database, the damaged file's journal would be taken for the new one's.
        if (std::rename(from.c_str(), (kept + side).c_str()) != 0) {
            log_line("can't keep " + from + " aside; removed: " + std::strerror(errno));
            delete_file(from);
        }
    }
}

// Renames the damaged file and its side files to `kept`; false with the problem set when the folder refuses.
bool keep_aside(const std::string& path, const std::string& kept, const std::vector<std::string>& sides,
                std::string& problem) {
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        problem =
            format_text(database_write_error, path,
                        "The damaged file can't be kept aside: " + std::string(std::strerror(errno)) + ".");
        return false;
    }
    keep_side_files_aside(path, kept, sides);
    sync_folder(std::filesystem::path(path).parent_path().string());
    log_line("damaged database kept as " + kept);
    return true;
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

// What a notice can say about the user's rows; the record of a set-aside keeps the index.
const char* const rows_texts[] = {"",
                                  user_rows_carried,
                                  user_rows_all_carried,
                                  user_rows_partly_carried,
                                  user_rows_unreadable,
                                  user_rows_not_carried};
enum rows_told {
    told_nothing,
    told_carried,
    told_all_carried,
    told_partly,
    told_unreadable,
    told_not_carried
};

struct carried_rows {
    int told = told_nothing;
    std::error_code error;  // the rows could not be written
};

// The user's rows wait beside the new database for the start-up to import them, unless rows of an
// interrupted reset already wait there (they are the newer); what the notice says about them. The same rows,
// left there by an earlier start that could not finish the set-aside, count as carried.
carried_rows carry_user_rows(const user_rows_read& rows) {
    for (const std::string& problem : rows.problems)
        log_line("user rows not read: " + problem);
    if (rows.rows == 0) return {rows.problems.empty() ? told_nothing : told_unreadable, {}};
    const int carried = rows.problems.empty() ? told_carried
                        : rows.every_row      ? told_all_carried
                                              : told_partly;
    const std::string waiting = reset_user_data_path();
    if (file_exists(waiting)) {
        if (read_whole(waiting) == rows.document) return {carried, {}};
        log_line("the user's rows of the damaged database can't wait in " + waiting +
                 ": newer rows wait there");
        return {told_not_carried, {}};
    }
    if (const std::error_code error = save_file_durably(waiting, rows.document)) {
        log_line("the user's rows of the damaged database can't wait in " + waiting + ": " + error.message());
        return {told_not_carried, error};
    }
    log_line(std::to_string(rows.rows) + " user rows of the damaged database wait in " + waiting);
    return {carried, {}};
}

std::string waiting_notices_path() {
    return (std::filesystem::path(db::database_path()).parent_path() / "database_notices.txt").string();
}

// The end of the notices file, at most `limit` bytes; nullopt when it is no regular file or can't be read.
// Opened without blocking, so that a pipe or a device at its name holds up nothing.
std::optional<std::string> notices_file_end(const std::string& path, std::size_t limit, bool& cut) {
    cut = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return std::string();
        log_line("database notices not read from " + path + ": " + std::strerror(error));
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_line("database notices not read from " + path + ": not a regular file");
    } else {
        const auto size = static_cast<std::size_t>(st.st_size);
        const std::size_t wanted = std::min(size, limit);
        cut = size > limit;
        std::string bytes(wanted, '\0');
        const ssize_t n = ::pread(fd, bytes.data(), wanted, static_cast<off_t>(size - wanted));
        if (n < 0) {
            log_line("database notices not read from " + path + ": " + std::strerror(errno));
        } else {
            bytes.resize(static_cast<std::size_t>(n));
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

// Adds the notice after those that wait, unless it is the last of them already (a start that could not
// finish the set-aside wrote it); false when it can't be written.
std::error_code keep_notice_waiting(const std::string& notice) {
    const std::string path = waiting_notices_path();
    bool cut = false;
    const std::optional<std::string> end = notices_file_end(path, notice.size() + 2, cut);
    if (end && (*end == notice || *end == "\n\n" + notice)) return {};
    if (!end) return std::make_error_code(std::errc::io_error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    std::error_code error;
    if (fd < 0) return {errno, std::generic_category()};
    const std::string text = end->empty() ? notice : "\n\n" + notice;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
        error = {errno ? errno : EIO, std::generic_category()};
    ::close(fd);
    if (error) log_line("the notice can't wait in " + path + ": " + error.message());
    return error;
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

std::mutex step_mutex;
std::function<void(const char*)> step_hook;

void step(const char* name) {
    std::function<void(const char*)> hook;
    {
        std::lock_guard<std::mutex> lock(step_mutex);
        hook = step_hook;
    }
    if (hook) hook(name);
}

// What a set-aside has done so far: the kept file's name in the database's folder, the endings of the side
// files that go with it, and what the notice says about the user's rows once they wait for the import.
struct set_aside_record {
    std::string kept;
    std::vector<std::string> sides;
    int told = -1;
};

std::string record_path(const std::string& folder) {
    return os::join_path(folder, set_aside_record_name);
}

std::error_code save_record(const std::string& folder, const set_aside_record& record) {
    std::string text = "kept " + record.kept + "\n";
    for (const std::string& side : record.sides)
        text += "side " + side + "\n";
    if (record.told >= 0) text += "told " + std::to_string(record.told) + "\n";
    return save_file_durably(record_path(folder), text);
}

bool known_side(const std::string& side) {
    for (const char* known : database_side_files)
        if (side == known) return true;
    return false;
}

// The record a set-aside left unfinished; nullopt when there is none, or none this program wrote.
std::optional<set_aside_record> load_record(const std::string& folder) {
    const std::string path = record_path(folder);
    if (!file_exists(path)) return std::nullopt;
    set_aside_record record;
    std::istringstream in(read_whole(path));
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find(' '));
        const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
        if (key == "kept") record.kept = value;
        if (key == "side" && known_side(value)) record.sides.push_back(value);
        const int told = value.size() == 1 ? value[0] - '0' : -1;
        if (key == "told" && told >= 0 && told < static_cast<int>(std::size(rows_texts))) record.told = told;
    }
    if (record.kept.rfind(std::string(database_file_name) + ".damaged-", 0) != 0 ||
        record.kept.find('/') != std::string::npos) {
        log_line("not a record of a damaged database kept aside: " + path);
        return std::nullopt;
    }
    return record;
}

void forget_record(const std::string& folder) {
    delete_file(record_path(folder));
    sync_folder(folder);
}

// Why the set-aside could not go on, for the user.
std::string set_aside_problem(const std::string& folder, const std::string& path, const std::error_code& e) {
    if (e == std::errc::no_space_on_device || e == std::errc::file_too_large || e.value() == EDQUOT)
        return no_room_text(folder);
    return format_text(database_write_error, path,
                       "The damaged file can't be kept aside: " + e.message() + ".");
}

located_database& give_up(located_database& found, const std::string& problem) {
    found.found = false;
    found.database_new = false;
    return refuse(found, problem);
}

// The set-aside after the rename: a new database is made, the user's rows (those read while the file was
// checked, else those that can be read from the kept file now) wait for the import, and the notice for the
// user. Each step is done at most once however often a start is cut short; the record goes last.
located_database& finish_set_aside(located_database& found, const std::string& folder,
                                   const std::string& path, set_aside_record record,
                                   const std::optional<user_rows_read>& rows_read) {
    const std::string kept = os::join_path(folder, record.kept);
    step("new database");
    if (!settle(found, folder, path, run_self_test(path), true)) return found;
    if (record.told < 0) {
        step("rows");
        const carried_rows carried = carry_user_rows(rows_read ? *rows_read : read_user_rows_from(kept));
        if (carried.error) return give_up(found, set_aside_problem(folder, path, carried.error));
        record.told = carried.told;
        step("rows told");
        if (const std::error_code error = save_record(folder, record))
            return give_up(found, set_aside_problem(folder, path, error));
    }
    found.database_notice = format_text(damaged_database_notice, path, kept) + rows_texts[record.told];
    log_line(found.database_notice);
    step("notice");
    // A notice that can't wait is told at a later start: the record stays for it.
    if (keep_notice_waiting(found.database_notice)) return found;
    step("forget");
    forget_record(folder);
    return found;
}

// Keeps the damaged file aside under a new name, recorded before the rename, and finishes the job.
located_database& replace_damaged(located_database& found, const std::string& folder, const std::string& path,
                                  const std::optional<user_rows_read>& rows_read) {
    set_aside_record record;
    const std::string kept = aside_name(path);
    record.kept = std::filesystem::path(kept).filename().string();
    for (const char* side : database_side_files)
        if (file_exists(path + side)) record.sides.emplace_back(side);
    step("record");
    if (const std::error_code error = save_record(folder, record))
        return refuse(found, set_aside_problem(folder, path, error));
    step("rename");
    if (!keep_aside(path, kept, record.sides, found.database_problem)) {
        forget_record(folder);
        return refuse(found, found.database_problem);
    }
    return finish_set_aside(found, folder, path, record, rows_read);
}

// A set-aside that an earlier start left unfinished is finished first; a record whose file never went aside
// is dropped, and the file is checked as any other.
bool resume_set_aside(located_database& found, const std::string& folder, const std::string& path) {
    const std::optional<set_aside_record> record = load_record(folder);
    if (!record) return false;
    const std::string kept = os::join_path(folder, record->kept);
    if (!file_exists(kept)) {
        log_line("the damaged database was not kept aside before the start ended; it is checked again");
        forget_record(folder);
        return false;
    }
    log_line("finishing the set-aside of the damaged database kept as " + kept);
    keep_side_files_aside(path, kept, record->sides);
    finish_set_aside(found, folder, path, *record, std::nullopt);
    return true;
}

}  // namespace

located_database locate_database() {
    located_database found;
    const std::string folder = data_folder(found.database_problem);
    if (folder.empty()) return refuse(found, found.database_problem);
    const std::string path = os::join_path(folder, database_file_name);
    if (resume_set_aside(found, folder, path)) return found;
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
    bool cut = false;
    const std::optional<std::string> end = notices_file_end(waiting_notices_path(), notices_read_bytes, cut);
    if (!end || end->empty()) return {};
    std::vector<std::string> notices;
    for (std::size_t at = 0; at <= end->size();) {
        const std::size_t next = std::min(end->find("\n\n", at), end->size());
        if (next > at) notices.push_back(end->substr(at, next - at));
        at = next + 2;
    }
    // The first piece of a file read from the middle is the end of a notice.
    if (cut && notices.size() > 1) notices.erase(notices.begin());
    const bool left_out = cut || notices.size() > static_cast<std::size_t>(notices_shown);
    if (notices.size() > static_cast<std::size_t>(notices_shown))
        notices.erase(notices.begin(), notices.end() - notices_shown);
    std::string text = left_out ? format_text(earlier_notices_left_out, std::to_string(notices.size())) : "";
    for (std::size_t i = 0; i < notices.size(); ++i)
        text += (i ? "\n\n" : "") + notices[i];
    return utf8_with_replacements(text);
}

void on_set_aside_step(std::function<void(const char* step)> hook) {
    std::lock_guard<std::mutex> lock(step_mutex);
    step_hook = std::move(hook);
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
