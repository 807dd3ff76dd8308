#include "engine/background_check.h"

#include <boost/format.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/database_check.h"
#include "engine/engine_mode.h"
#include "engine/services.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "platform/os/system_info.h"
#include "platform/ui_loop/ui_loop.h"

namespace {

using check_clock = std::chrono::steady_clock;

// What tells whether a commit came between the start and the end of a pass. In rollback mode every commit
// writes the journal before it writes any page of the file and adds one to the header's change counter; a
// write-ahead log keeps the pages a reader sees as they were, so a reader that locks is never torn there and
// holds up no writer.
struct file_state {
    bool exists = false;
    bool write_ahead_log = false;
    bool commit_running = false;
    std::string header;  // the bytes up to the change counter's end

    bool operator==(const file_state&) const = default;
};

file_state state_of(const std::string& path) {
    file_state state;
    std::ifstream in(path, std::ios::binary);
    if (!in) return state;
    char header[28] = {};
    in.read(header, sizeof header);
    state.exists = true;
    state.header.assign(header, static_cast<std::size_t>(in.gcount()));
    state.write_ahead_log = state.header.size() > 18 && state.header[18] == 2;
    std::error_code ignored;
    state.commit_running = std::filesystem::file_size(path + "-journal", ignored) > 0 && !ignored;
    return state;
}

bool pause_for(std::stop_token stop, std::chrono::milliseconds time) {
    std::mutex m;
    std::condition_variable_any wake;
    std::unique_lock lock(m);
    return !wake.wait_for(lock, stop, time, [] { return false; }) && !stop.stop_requested();
}

// Longer than any file takes: the full check ends with its verdict or its stop.
constexpr std::chrono::hours unbounded(24 * 365);

full_check_result one_pass(const std::string& path, std::stop_token stop, const file_state& before) {
    full_check_result result;
    try {
        db::connection conn;
        if (before.write_ahead_log) {
            conn.open_read_only(path);
        } else {
            conn.open_unlocked(path);
        }
        const db::integrity_report report = db::check_integrity(conn, unbounded, stop);
        result.verdict = report.verdict;
        result.detail = report.detail;
    } catch (const db::db_error& e) {
        result.verdict = e.damaged() ? db::integrity::damaged : db::integrity::unfinished;
        result.detail = e.what();
    }
    return result;
}

struct running_check {
    std::mutex m;
    std::condition_variable ended;
    std::string due;
    std::jthread thread;
    bool running = false;
};

running_check& current() {
    static running_check check;
    return check;
}

void tell_damage_found(const std::string& path) {
    const std::string text = (boost::format(damage_found_notice) % path).str();
    log_line(text);
    // A screen saver has no one to read it; the next interactive start tells of the file set aside.
    if (engine_start_mode != 0) return;
    if (ui_loop* loop = current_ui_loop()) loop->post([text] { engine_calls().message_dialog(text, 0); });
}

void full_check_thread(std::stop_token stop, const std::string& path) {
    lower_thread_priority();
    log_line("full check of the database begins: " + path);
    const auto start = check_clock::now();
    const full_check_result result = run_full_check(path, stop);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(check_clock::now() - start).count();
    switch (result.verdict) {
        case db::integrity::sound:
            log_line("full check of the database passed in " + std::to_string(ms) + " ms");
            break;
        case db::integrity::damaged:
            log_line("full check of the database: damaged: " + result.detail);
            record_damage(path, result.detail);
            tell_damage_found(path);
            break;
        case db::integrity::unfinished:
            log_line("full check of the database unfinished: " + result.detail);
            break;
    }
    running_check& check = current();
    std::lock_guard lock(check.m);
    check.running = false;
    check.ended.notify_all();
}

}  // namespace

full_check_result run_full_check(const std::string& path, std::stop_token stop, full_check_pacing pacing) {
    full_check_result result;
    for (int pass = 0; pass < pacing.passes; ++pass) {
        if (pass > 0 && !pause_for(stop, pacing.pause)) break;
        const file_state before = state_of(path);
        if (!before.exists) {
            result.detail = "the database is gone";
            return result;
        }
        if (before.commit_running) continue;
        const int passes = result.passes + 1;
        result = one_pass(path, stop, before);
        result.passes = passes;
        if (result.verdict == db::integrity::unfinished || before.write_ahead_log) return result;
        if (state_of(path) == before) return result;
        log_line("the database changed while it was checked; it is checked again");
        result.verdict = db::integrity::unfinished;
        result.detail = "the database kept changing while it was checked";
    }
    if (stop.stop_requested()) result.detail = "stopped";
    return result;
}

void full_check_due(const std::string& path) {
    running_check& check = current();
    std::lock_guard lock(check.m);
    check.due = path;
}

void start_due_full_check() {
    running_check& check = current();
    std::lock_guard lock(check.m);
    if (check.due.empty() || check.running) return;
    check.running = true;
    check.thread = std::jthread(full_check_thread, check.due);
    check.due.clear();
}

void stop_full_check() {
    running_check& check = current();
    std::jthread thread;
    {
        std::lock_guard lock(check.m);
        thread = std::move(check.thread);
        check.due.clear();
    }
    // The jthread asks its check to stop, which interrupts SQLite within a millisecond, and joins it.
}

bool wait_for_full_check(std::chrono::milliseconds limit) {
    running_check& check = current();
    std::unique_lock lock(check.m);
    return check.ended.wait_for(lock, limit, [&] { return !check.running; });
}
