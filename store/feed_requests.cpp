#include "store/feed_requests.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "store/package_update.h"

namespace {

struct feed_entry {
    // Whoever holds the request (the log-in's queue, the pool) keeps it alive until it has run; one that
    // expired without ending was dropped or cancelled.
    std::weak_ptr<package_update_job> sent;
    std::shared_ptr<const request_outcome> outcome;
    // Never sent: what a new request is made from once the sent one has gone.
    std::shared_ptr<const package_update_job> model;
    feed_gate gate;
};

std::mutex feeds_mutex;
std::map<std::string, feed_entry>& feeds() {
    static std::map<std::string, feed_entry> all;
    return all;
}

feed_state state_of(const feed_entry& e) {
    if (e.outcome->ended) return e.outcome->answered ? feed_state::answered : feed_state::unanswered;
    return e.sent.expired() ? feed_state::unanswered : feed_state::under_way;
}

}  // namespace

bool ask_feed(std::shared_ptr<package_update_job> request, feed_gate gate) {
    if (!request || !gate) return false;
    {
        std::lock_guard lock(feeds_mutex);
        auto it = feeds().find(request->package_name());
        if (it != feeds().end() && state_of(it->second) == feed_state::under_way) return false;
        feeds()[request->package_name()] = {request, request->outcome(), request->again(), gate};
    }
    // Outside the lock: a gate may run the request at once.
    gate(std::move(request));
    return true;
}

void ask_again_unanswered_feeds() {
    std::vector<std::pair<std::shared_ptr<package_update_job>, feed_gate>> again;
    {
        std::lock_guard lock(feeds_mutex);
        for (auto& [name, e] : feeds()) {
            if (state_of(e) != feed_state::unanswered) continue;
            auto request = e.model->again();
            e = {request, request->outcome(), e.model, e.gate};
            again.emplace_back(std::move(request), e.gate);
        }
    }
    for (auto& [request, gate] : again)
        gate(std::move(request));
}

feed_state last_feed_request(const std::string& package_name) {
    std::lock_guard lock(feeds_mutex);
    auto it = feeds().find(package_name);
    return it == feeds().end() ? feed_state::never_asked : state_of(it->second);
}

void forget_feeds() {
    std::lock_guard lock(feeds_mutex);
    feeds().clear();
}
