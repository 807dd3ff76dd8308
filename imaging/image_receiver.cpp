#include "imaging/image_receiver.h"

#include <mutex>

#include "store/cached_fetch.h"
#include "store/local_store.h"

namespace {

std::mutex fetch_hook_mutex;

image_fetch_function default_fetch() {
    return [](const std::string& url, const std::string& cache_id, std::shared_ptr<callback> listener,
              double time) { fetch_to_cache(url, cache_id, std::move(listener), time); };
}

image_fetch_function& fetch_hook() {
    static image_fetch_function hook = default_fetch();
    return hook;
}

}  // namespace

void set_image_fetch_hook(image_fetch_function fetch) {
    std::lock_guard lock(fetch_hook_mutex);
    fetch_hook() = fetch ? std::move(fetch) : default_fetch();
}

image_receiver::~image_receiver() {
    drop_pending();
}

void image_receiver::drop_pending() {
    if (pending_) pending_->clear();
    pending_.reset();
}

void image_receiver::request_image(const std::string& url, const std::string& cache_id) {
    if (url.empty() || cache_id.empty()) return;
    drop_pending();
    std::shared_ptr<callback> cb = make_callback(url, cache_id);
    if (file_cache_contains(cache_id)) {
        cb->invoke();
        return;
    }
    pending_ = cb;
    image_fetch_function fetch;
    {
        std::lock_guard lock(fetch_hook_mutex);
        fetch = fetch_hook();
    }
    if (fetch) fetch(url, cache_id, pending_, 0.0);
}

void image_receiver::receive_data(const std::string&, const std::string&) {}
