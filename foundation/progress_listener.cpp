/*
 * Keeps the process-wide register of running downloads: a map from id to shared entry, guarded by
 * one mutex, which progress_listener fills through attach, updates through progress and empties in
 * its destructor. Ids come from a counter that starts at 1, so 0 can mean no entry; every call
 * first checks the enabled flag and, when it is off, returns without touching the map.
 */
#include "foundation/progress_listener.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex active_mutex_;
std::map<int, std::shared_ptr<active_request>> active_requests_;
int active_request_counter_ = 0;
std::atomic<bool> active_enabled_{true};

}  // namespace

progress_listener::~progress_listener() {
    // An id of 0 means attach never registered, including when the register was disabled at that
    // time.
    if (active_id_ != 0) release_active_request(active_id_);
}

bool progress_listener::stopped() const {
    int s = state();
    return s == state_failed || s == state_cancelled;
}

void progress_listener::attach(const std::string& url) {
    if (active_id_ != 0) release_active_request(active_id_);
    active_id_ = register_active_request(url);
}

void progress_listener::progress(std::int64_t done, std::int64_t total) {
    if (active_id_ != 0) update_active_request(active_id_, done, total);
}

int register_active_request(const std::string& url) {
    if (!active_enabled_) return 0;
    std::lock_guard lock(active_mutex_);
    auto entry = std::make_shared<active_request>();
    entry->url = url;
    int id = ++active_request_counter_;
    active_requests_[id] = std::move(entry);
    return id;
}

void release_active_request(int id) {
    if (!active_enabled_) return;
    std::lock_guard lock(active_mutex_);
    active_requests_.erase(id);
}

void update_active_request(int id, std::int64_t done, std::int64_t total) {
    if (!active_enabled_) return;
    std::lock_guard lock(active_mutex_);
    auto it = active_requests_.find(id);
    if (it == active_requests_.end()) return;
    it->second->done = done;
    it->second->total = total;
}

void set_active_requests_enabled(bool enabled) {
    active_enabled_ = enabled;
}

bool active_requests_enabled() {
    return active_enabled_;
}

std::vector<active_request> active_requests_snapshot() {
    std::vector<active_request> out;
    if (!active_enabled_) return out;
    std::lock_guard lock(active_mutex_);
    // Copies are taken under the lock, so the caller reads done and total without racing
    // update_active_request.
    for (const auto& [id, entry] : active_requests_)
        out.push_back(*entry);
    return out;
}

std::optional<active_request> find_active_request(const std::string& url) {
    if (!active_enabled_) return std::nullopt;
    std::lock_guard lock(active_mutex_);
    // The map is ordered by id, so with two downloads of one URL the earlier registered one is
    // returned.
    for (const auto& [id, entry] : active_requests_)
        if (entry->url == url) return *entry;
    return std::nullopt;
}
