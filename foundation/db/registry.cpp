// Per-thread connections keyed by thread id, with a generation count for closing them all.
#include "foundation/db/registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/error_sink.h"

namespace db {

namespace {

struct registered_connection {
    std::unique_ptr<connection> conn;
    std::uint64_t generation = 0;
};

// Re-entrant, as every lock of the system is.
std::recursive_mutex connections_mutex_;
std::map<std::thread::id, registered_connection> connections_;
std::string database_path_;
// Raised by close_all_connections; a connection made under an older generation is reopened.
std::uint64_t generation_ = 0;

}  // namespace

void set_database_path(const std::string& path) {
    std::lock_guard lock(connections_mutex_);
    database_path_ = path;
}

std::string database_path() {
    std::lock_guard lock(connections_mutex_);
    return database_path_;
}

connection& get_connection() {
    std::lock_guard lock(connections_mutex_);
    const auto id = std::this_thread::get_id();
    auto found = connections_.find(id);
    if (found != connections_.end()) {
        auto& entry = found->second;
        const bool current = entry.generation == generation_ && entry.conn->is_open();
        // Reopening inside a transaction would split the caller's unit of work.
        if (current || entry.conn->transaction_depth() > 0) return *entry.conn;
        // A failed reopen keeps the entry, closed: statements in the caller's outer frames still point at
        // this connection. They raise db_error until a later call here reopens it.
        entry.conn->open(database_path_);
        entry.generation = generation_;
        return *entry.conn;
    }
    auto conn = std::make_unique<connection>(database_path_);
    auto& entry = connections_[id];
    entry.conn = std::move(conn);
    entry.generation = generation_;
    return *entry.conn;
}

void open_thread_connection() {
    try {
        get_connection();
    } catch (const std::exception& e) {
        report_error(e.what());
    }
}

void close_thread_connection() {
    std::lock_guard lock(connections_mutex_);
    connections_.erase(std::this_thread::get_id());
}

void close_all_connections() {
    std::lock_guard lock(connections_mutex_);
    connections_.erase(std::this_thread::get_id());
    ++generation_;
}

}  // namespace db
