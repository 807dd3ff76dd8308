// The read-only open and the bounded quick check. The check is one long step inside SQLite that calls no
// progress handler, so only sqlite3_interrupt from another thread can stop it.
#include "foundation/db/integrity.h"

#include <sqlite3.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

namespace {

sqlite3* open_handle(const std::string& name, int flags) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(name.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        const db_error failure =
            handle ? failure_on(handle, sqlite3_errmsg(handle)) : db_error("out of memory");
        sqlite3_close_v2(handle);
        throw failure;
    }
    return handle;
}

// The path as a file URI: every byte but the unreserved ones and the slashes escaped, so that no character
// of the path is taken for a part of the URI.
std::string file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += byte;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace

void connection::open_read_only(const std::string& path, int busy_ms) {
    close();
    handle_ = open_handle(path, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(handle_, busy_ms);
}

void connection::open_unlocked(const std::string& path) {
    close();
    handle_ = open_handle(file_uri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool rollback_pending(connection& conn) {
    // The first read looks for a journal to roll back; a connection that only reads refuses it.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(conn.handle(), "select count(*) from sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc != SQLITE_ROW && sqlite3_extended_errcode(conn.handle()) == SQLITE_READONLY_ROLLBACK;
}

namespace {

// Runs the check to its end, or until it is interrupted.
integrity_report quick_check(sqlite3* handle) {
    integrity_report report;
    sqlite3_stmt* stmt = nullptr;
    // One complaint is enough to know; a damaged file ends the check at its first.
    int rc = sqlite3_prepare_v2(handle, "pragma quick_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        report.detail = text ? text : "";
        report.verdict = report.detail == "ok" ? integrity::sound : integrity::damaged;
    } else {
        const db_error e = failure_on(handle, sqlite3_errmsg(handle));
        report.detail = e.reason();
        report.verdict = e.damaged() ? integrity::damaged : integrity::unfinished;
    }
    sqlite3_finalize(stmt);
    return report;
}

}  // namespace

bool watch_clock::wait(std::unique_lock<std::mutex>& lock, std::condition_variable_any& wake,
                       std::stop_token stop, std::chrono::milliseconds time,
                       const std::function<bool()>& done) const {
    return wake.wait_for(lock, stop, time, done);
}

integrity_report check_integrity(connection& conn, std::chrono::milliseconds budget, std::stop_token stop,
                                 const watch_clock& clock) {
    sqlite3* handle = conn.handle();
    if (!handle) return {integrity::unfinished, "no database connection"};
    // With no time at all the check is not begun: it could end before the watchdog first looks.
    if (stop.stop_requested()) return {integrity::unfinished, "stopped", true};
    if (budget <= std::chrono::milliseconds(0)) return {integrity::unfinished, "stopped after 0 ms", true};
    std::mutex m;
    std::condition_variable_any finished;
    bool done = false;
    bool stopped = false;
    const std::function<bool()> ended = [&] { return done; };
    std::thread watch([&] {
        std::unique_lock lock(m);
        if (clock.wait(lock, finished, stop, budget, ended)) return;
        stopped = true;
        // An interrupt reaches only a statement already running, and the check may not have begun its own
        // yet: asked again until the check has ended.
        do
            sqlite3_interrupt(handle);
        while (!clock.wait(lock, finished, {}, std::chrono::milliseconds(1), ended));
    });
    integrity_report report = quick_check(handle);
    {
        std::lock_guard lock(m);
        done = true;
    }
    finished.notify_one();
    watch.join();
    report.cut = stopped && report.verdict == integrity::unfinished;
    if (report.cut)
        report.detail =
            stop.stop_requested() ? "stopped" : "stopped after " + std::to_string(budget.count()) + " ms";
    return report;
}

}  // namespace db
