// The once-a-run notice of a full disk.
#include "foundation/db/no_room.h"

#include <atomic>
#include <mutex>

namespace db {

namespace {

std::mutex handler_mutex;
std::function<void(const std::string&)> no_room_handler;
std::atomic<bool> noticed{false};

std::string folder_of(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

void set_no_room_handler(std::function<void(const std::string& folder)> handler) {
    std::lock_guard<std::mutex> lock(handler_mutex);
    no_room_handler = std::move(handler);
}

void note_no_room(const std::string& database_file) {
    // Every import after the first failure fails the same way: one notice says all there is to say.
    if (noticed.exchange(true)) return;
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(handler_mutex);
        handler = no_room_handler;
    }
    if (handler) handler(folder_of(database_file));
}

void reset_no_room_notice() {
    noticed = false;
}

}  // namespace db
