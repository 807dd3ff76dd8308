/*
 * Gives picture requests their answer. A request whose cache id is already in the file cache goes
 * to the subclass's callback at once. Any other request starts a download through a replaceable
 * fetch hook, with a failure callback that restarts the download after a pause until the retries
 * run out. Every receiver registers itself in a global set while it lives, so that
 * ask_again_unanswered can find requests still unanswered. The subclass's callback is wrapped in
 * answer_marker, which marks the request answered when it runs.
 */
#include "imaging/image_receiver.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "store/cached_fetch.h"
#include "store/local_store.h"

namespace {

std::mutex fetch_hook_mutex;

// Adapts the hook's argument order to fetch_to_cache, which takes the time before the failure
// callback.
image_fetch_function default_fetch() {
    return [](const std::string& url, const std::string& cache_id, std::shared_ptr<callback> listener,
              std::shared_ptr<callback> failed,
              double time) { fetch_to_cache(url, cache_id, std::move(listener), time, std::move(failed)); };
}

image_fetch_function& fetch_hook() {
    static image_fetch_function hook = default_fetch();
    return hook;
}

// Every receiver alive, for the new requests after the server was away.
std::mutex receivers_mutex;
std::unordered_set<image_receiver*>& receivers() {
    static std::unordered_set<image_receiver*> all;
    return all;
}

bool alive(image_receiver* r) {
    std::lock_guard lock(receivers_mutex);
    return receivers().count(r) != 0;
}

}  // namespace

// Marks the receiver's request answered as its picture is handed over.
class image_receiver::answer_marker : public callback {
  public:
    answer_marker(image_receiver* receiver, std::shared_ptr<callback> inner)
        : receiver_(receiver), inner_(std::move(inner)) {}
    // Forgets the receiver, so a download that still holds this callback cannot write into a
    // receiver that has moved on or gone.
    void clear() override {
        receiver_ = nullptr;
        inner_->clear();
    }
    void invoke() override {
        if (receiver_) receiver_->answered_ = true;
        inner_->invoke();
    }

  private:
    image_receiver* receiver_;
    std::shared_ptr<callback> inner_;
};

void set_image_fetch_hook(image_fetch_function fetch) {
    std::lock_guard lock(fetch_hook_mutex);
    fetch_hook() = fetch ? std::move(fetch) : default_fetch();
}

image_receiver::image_receiver() {
    std::lock_guard lock(receivers_mutex);
    receivers().insert(this);
}

image_receiver::~image_receiver() {
    {
        std::lock_guard lock(receivers_mutex);
        receivers().erase(this);
    }
    stop_fetch();
}

void image_receiver::drop_pending() {
    stop_fetch();
    asked_url_.clear();
    asked_id_.clear();
}

void image_receiver::stop_fetch() {
    // A running download may still hold these callbacks, so they are cleared rather than only
    // dropped, which keeps them from reaching this receiver.
    if (pending_) pending_->clear();
    pending_.reset();
    if (failed_) failed_->clear();
    failed_.reset();
    if (retry_timer_) retry_timer_->stop();
}

void image_receiver::request_image(const std::string& url, const std::string& cache_id) {
    if (url.empty() || cache_id.empty()) return;
    drop_pending();
    asked_url_ = url;
    asked_id_ = cache_id;
    answered_ = false;
    retries_left_ = retry_count_;
    take_or_fetch(url, cache_id);
}

void image_receiver::ask_again_unanswered() {
    std::vector<image_receiver*> waiting;
    {
        std::lock_guard lock(receivers_mutex);
        // Collected under the lock and asked outside it, because a handover may construct or
        // destroy receivers, and those take the same non-recursive mutex.
        for (image_receiver* r : receivers())
            if (!r->asked_id_.empty() && !r->answered_) waiting.push_back(r);
    }
    // A picture handed over may make or end other receivers: each is looked up again before it is asked.
    for (image_receiver* r : waiting) {
        if (!alive(r) || r->asked_id_.empty() || r->answered_ || fetch_pending(r->asked_url_)) continue;
        r->stop_fetch();
        r->retries_left_ = r->retry_count_;
        // Copies are taken because a handover made at once may start a new request and change
        // these members while take_or_fetch still reads them.
        const std::string url = r->asked_url_, id = r->asked_id_;
        r->take_or_fetch(url, id);
    }
}

void image_receiver::take_or_fetch(const std::string& url, const std::string& cache_id) {
    std::shared_ptr<callback> cb = std::make_shared<answer_marker>(this, make_callback(url, cache_id));
    // A cache hit is answered at once and leaves no pending or failure callback behind.
    if (file_cache_contains(cache_id)) {
        cb->invoke();
        return;
    }
    pending_ = cb;
    failed_ = std::make_shared<bound_callback<image_receiver>>(
        this, [](image_receiver* r, const std::string& u, const std::string& id) { r->fetch_failed(u, id); },
        url, cache_id);
    image_fetch_function fetch;
    {
        std::lock_guard lock(fetch_hook_mutex);
        // The hook is copied under its lock and called outside it.
        fetch = fetch_hook();
    }
    if (fetch) fetch(url, cache_id, pending_, failed_, 0.0);
}

// Runs inside the fetch's own failure call: the download is already forgotten, so a new one starts afresh.
void image_receiver::fetch_failed(const std::string& url, const std::string& cache_id) {
    // With the default count of 10, the first download and ten restarts all fail before the
    // receiver gives up, which makes eleven attempts.
    if (retries_left_ <= 0) {
        // The request is kept: it is asked again when the server answers again.
        stop_fetch();
        return;
    }
    --retries_left_;
    retry_url_ = url;
    retry_cache_id_ = cache_id;
    if (!retry_timer_) {
        retry_timer_ = std::make_unique<timer>();
        retry_timer_->set_callback(
            std::make_unique<member_callback<image_receiver>>(this, &image_receiver::retry));
    }
    retry_timer_->start(retry_pause_seconds, 0);
}

void image_receiver::retry() {
    // Stops the timer before the new attempt; if that attempt fails too, fetch_failed starts the
    // timer again.
    retry_timer_->stop();
    take_or_fetch(retry_url_, retry_cache_id_);
}

void image_receiver::receive_data(const std::string&, const std::string&) {}
