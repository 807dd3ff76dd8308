// The read-only open and the bounded quick check. The check is one long step inside SQLite that calls no
// progress handler, so only sqlite3_interrupt from another thread can stop it.
#include "foundation/db/integrity.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

void connection::open_read_only(const std::string& path) {
    close();
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const db_error failure =
            handle ? failure_on(handle, sqlite3_errmsg(handle)) : db_error("out of memory");
        sqlite3_close_v2(handle);
        throw failure;
    }
    handle_ = handle;
    sqlite3_busy_timeout(handle_, busy_timeout_ms);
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

integrity_report check_integrity(connection& conn, std::chrono::milliseconds budget) {
    sqlite3* handle = conn.handle();
    if (!handle) return {integrity::unfinished, "no database connection"};
    std::mutex m;
    std::condition_variable finished;
    bool done = false;
    bool stopped = false;
    std::thread watch([&] {
        std::unique_lock lock(m);
        if (finished.wait_for(lock, budget, [&] { return done; })) return;
        stopped = true;
        // An interrupt reaches only a statement already running, and the check may not have begun its own
        // yet: asked again until the check has ended.
        do
            sqlite3_interrupt(handle);
        while (!finished.wait_for(lock, std::chrono::milliseconds(1), [&] { return done; }));
    });
    integrity_report report = quick_check(handle);
    {
        std::lock_guard lock(m);
        done = true;
    }
    finished.notify_one();
    watch.join();
    if (stopped && report.verdict == integrity::unfinished)
        report.detail = "stopped after " + std::to_string(budget.count()) + " ms";
    return report;
}

}  // namespace db
