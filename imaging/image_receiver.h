// Objects that take pictures by URL: a cached picture is handed over at once, any other is fetched into
// the file cache and handed over on the UI thread when it arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/callback.h"

// Starts a download of the URL into the file cache under the cache id and invokes the listener on the UI
// thread when it is stored: the cached fetch of the store, replaceable for tests (null restores it).
using image_fetch_function = std::function<void(const std::string& url, const std::string& cache_id,
                                                std::shared_ptr<callback> listener, double time)>;
void set_image_fetch_hook(image_fetch_function fetch);

class image_receiver {
  public:
    image_receiver() = default;
    image_receiver(const image_receiver&) = delete;
    image_receiver& operator=(const image_receiver&) = delete;
    // A download still running finds its callback cleared and does nothing.
    virtual ~image_receiver();
    virtual std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) = 0;
    // Nothing when either text is empty. The last request wins: a download still running for an earlier
    // one is never handed over, also when this one is answered from a cache at once.
    virtual void request_image(const std::string& url, const std::string& cache_id);
    virtual void receive_data(const std::string& url, const std::string& cache_id);

  protected:
    // Forgets the download in progress, so that its late arrival cannot replace a newer picture.
    void drop_pending();

    std::shared_ptr<callback> pending_;
};
