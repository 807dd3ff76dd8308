// Objects that take pictures by URL: a cached picture is handed over at once, any other is fetched into
// the file cache and handed over on the UI thread when it arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/callback.h"
#include "foundation/timer.h"

// Starts a download of the URL into the file cache under the cache id and invokes the listener on the UI
// thread when it is stored, or failed when the download fails: the cached fetch of the store, replaceable
// for tests (null restores it).
using image_fetch_function =
    std::function<void(const std::string& url, const std::string& cache_id,
                       std::shared_ptr<callback> listener, std::shared_ptr<callback> failed, double time)>;
void set_image_fetch_hook(image_fetch_function fetch);

class image_receiver {
  public:
    image_receiver();
    image_receiver(const image_receiver&) = delete;
    image_receiver& operator=(const image_receiver&) = delete;
    // A download still running finds its callback cleared and does nothing.
    virtual ~image_receiver();
    virtual std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) = 0;
    // Nothing when either text is empty. The last request wins: a download still running for an earlier
    // one is never handed over, also when this one is answered from a cache at once.
    virtual void request_image(const std::string& url, const std::string& cache_id);
    virtual void receive_data(const std::string& url, const std::string& cache_id);

    // How many times a failed download of a request is started again, a pause apart, before the receiver
    // gives up; 10 unless set. Counted afresh by every request.
    void set_retry_count(int count) { retry_count_ = count; }
    int retry_count() const { return retry_count_; }
    static constexpr int default_retry_count = 10;
    static constexpr double retry_pause_seconds = 1.0;

    // The server answers again: every receiver whose last request is still unanswered and has no download
    // under way (it was dropped while the server was away, or its retries ran out) asks once more.
    // UI thread.
    static void ask_again_unanswered();

  protected:
    // Forgets the request, the download in progress and any retry, so that a late arrival cannot replace a
    // newer picture.
    void drop_pending();

    std::shared_ptr<callback> pending_;

  private:
    class answer_marker;
    void stop_fetch();
    void take_or_fetch(const std::string& url, const std::string& cache_id);
    void fetch_failed(const std::string& url, const std::string& cache_id);
    void retry();

    std::shared_ptr<callback> failed_;
    // Made at the first failure only: most receivers never need one.
    std::unique_ptr<timer> retry_timer_;
    std::string retry_url_;
    std::string retry_cache_id_;
    int retry_count_ = default_retry_count;
    int retries_left_ = 0;
    // The last request, kept until it is answered or replaced, so that it can be asked again.
    std::string asked_url_;
    std::string asked_id_;
    bool answered_ = false;
};
