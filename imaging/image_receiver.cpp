#include "imaging/image_receiver.h"

#include <mutex>

#include "store/local_store.h"

namespace {

std::mutex fetch_hook_mutex;

image_fetch_function& fetch_hook() {
    static image_fetch_function hook;
    return hook;
}

}  // namespace

void set_image_fetch_hook(image_fetch_function fetch) {
    std::lock_guard lock(fetch_hook_mutex);
    fetch_hook() = std::move(fetch);
}

image_receiver::~image_receiver() {
    if (pending_) pending_->clear();
    pending_.reset();
}

void image_receiver::request_image(const std::string& url, const std::string& cache_id) {
    if (url.empty() || cache_id.empty()) return;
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
