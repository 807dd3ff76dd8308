#include "store/cached_fetch.h"

#include <map>
#include <mutex>
#include <sstream>

#include "foundation/thread_pool.h"
#include "store/connection_monitor.h"
#include "store/http_client.h"
#include "store/local_store.h"

namespace {

std::recursive_mutex fetches_mutex;
// Keyed by URL and cache id, so a request under another cache id gets its own copy stored.
std::map<std::pair<std::string, std::string>, std::shared_ptr<pending_fetch>> pending_fetches;

}  // namespace

pending_fetch::pending_fetch(std::string url, std::string cache_id)
    : url_(std::move(url)), cache_id_(std::move(cache_id)) {}

void pending_fetch::cancel() {
    cancelled_ = true;
    if (job_id_ != 0) cancel_pool_job(job_id_);
}

void pending_fetch::add_listener(std::shared_ptr<callback> listener, std::shared_ptr<callback> on_failure) {
    listeners_.push_back(std::move(listener));
    if (on_failure) failure_listeners_.push_back(std::move(on_failure));
}

void pending_fetch::notify() {
    for (auto& listener : listeners_)
        listener->invoke();
}

void pending_fetch::notify_failure() {
    for (auto& listener : failure_listeners_)
        listener->invoke();
}

// The download is submitted after the fetch is registered and without the fetches lock held: submitting
// may create the thread pool, whose locks completions hold while they come back here.
void fetch_to_cache(const std::string& url, const std::string& cache_id, std::shared_ptr<callback> listener,
                    double time, std::shared_ptr<callback> on_failure) {
    const auto key = std::make_pair(url, cache_id);
    std::shared_ptr<pending_fetch> fetch;
    bool fresh = false;
    {
        std::lock_guard lock(fetches_mutex);
        auto it = pending_fetches.find(key);
        if (it != pending_fetches.end()) {
            fetch = it->second;
        } else {
            fetch = std::make_shared<pending_fetch>(url, cache_id);
            pending_fetches.emplace(key, fetch);
            fresh = true;
        }
    }
    fetch->add_listener(std::move(listener), std::move(on_failure));
    if (fresh && !fetch->start(time)) {
        // A dropped download never completes; keeping it would block the URL for the rest of the run.
        std::lock_guard lock(fetches_mutex);
        auto it = pending_fetches.find(key);
        if (it != pending_fetches.end() && it->second == fetch) pending_fetches.erase(it);
    }
}

bool pending_fetch::start(double time) {
    submit_outcome outcome;
    auto work = std::make_shared<cache_fetch_job>(shared_from_this(), time);
    job_id_ = connection_monitor::instance().submit(std::move(work), false, &outcome);
    return outcome != submit_outcome::dropped;
}

void cancel_fetch(const std::string& url) {
    std::lock_guard lock(fetches_mutex);
    for (auto it = pending_fetches.begin(); it != pending_fetches.end();) {
        if (it->first.first == url) {
            it->second->cancel();
            it = pending_fetches.erase(it);
        } else {
            ++it;
        }
    }
}

bool fetch_pending(const std::string& url) {
    std::lock_guard lock(fetches_mutex);
    for (const auto& [key, fetch] : pending_fetches)
        if (key.first == url) return true;
    return false;
}

void finish_fetch(const std::shared_ptr<pending_fetch>& fetch, bool success) {
    bool found = false;
    {
        std::lock_guard lock(fetches_mutex);
        auto it = pending_fetches.find({fetch->url(), fetch->cache_id()});
        // A fetch cancelled meanwhile, or replaced by a newer one of the same URL, is not ours to end.
        if (it != pending_fetches.end() && it->second == fetch) {
            pending_fetches.erase(it);
            found = true;
        }
    }
    if (!found || fetch->cancelled()) return;
    if (success)
        fetch->notify();
    else
        fetch->notify_failure();
}

void cache_fetch_job::run(progress_listener& listener) {
    bool success = false;
    if (!listener.stopped() && !fetch_->cancelled()) {
        std::stringstream body;
        http_request request(fetch_->url(), body);
        request.set_mod_time(time_);
        request.set_limits(request_limits::image);
        request.set_kind(request_kind::picture);
        request.perform(listener);
        time_ = request.mod_time();
        // An error page in place of the image would replace a good copy.
        if (!listener.stopped() && !fetch_->cancelled() && body_is_image(body.str())) {
            file_cache_put(fetch_->cache_id(), time_, body);
            success = true;
        }
    }
    thread_pool::instance().post_done(std::make_shared<cache_fetch_done_job>(fetch_, success));
}

void cache_fetch_done_job::run(progress_listener&) {
    finish_fetch(fetch_, success_);
}
