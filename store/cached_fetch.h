// Downloads of images into the file cache, one per URL and cache id however many ask for it, with every
// asker told on the UI thread once the data is stored.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/callback.h"
#include "foundation/job.h"

class pending_fetch : public std::enable_shared_from_this<pending_fetch> {
  public:
    pending_fetch(std::string url, std::string cache_id);
    // Queues the download; false when the connection monitor dropped it.
    bool start(double time);
    // on_failure (may be null) runs instead when the download fails.
    void add_listener(std::shared_ptr<callback> listener, std::shared_ptr<callback> on_failure = nullptr);
    void cancel();
    void notify();
    void notify_failure();
    bool cancelled() const { return cancelled_; }
    const std::string& url() const { return url_; }
    const std::string& cache_id() const { return cache_id_; }
    int job_id() const { return job_id_; }

  private:
    std::vector<std::shared_ptr<callback>> listeners_;
    std::vector<std::shared_ptr<callback>> failure_listeners_;
    std::atomic<int> job_id_{0};
    std::string url_;
    std::string cache_id_;
    std::atomic<bool> cancelled_{false};
};

// Starts or joins the download of the URL into the cache id; the listener runs on the UI thread after a
// successful store, on_failure (when given) after a download that failed or stored nothing. A download the
// connection monitor drops (no server) reports neither. time is sent as If-Modified-Since (0: none).
void fetch_to_cache(const std::string& url, const std::string& cache_id, std::shared_ptr<callback> listener,
                    double time, std::shared_ptr<callback> on_failure = nullptr);
// Ends every download of the URL at once: its listeners are never called and a new request starts afresh.
void cancel_fetch(const std::string& url);
bool fetch_pending(const std::string& url);
// Completion on the UI thread: forgets the fetch and tells its listeners or, on failure, its failure
// listeners.
void finish_fetch(const std::shared_ptr<pending_fetch>& fetch, bool success);

class cache_fetch_job : public job {
  public:
    cache_fetch_job(std::shared_ptr<pending_fetch> fetch, double time)
        : fetch_(std::move(fetch)), time_(time) {}
    void run(progress_listener& listener) override;

  private:
    std::shared_ptr<pending_fetch> fetch_;
    double time_;
};

class cache_fetch_done_job : public job {
  public:
    cache_fetch_done_job(std::shared_ptr<pending_fetch> fetch, bool success)
        : fetch_(std::move(fetch)), success_(success) {}
    void run(progress_listener& listener) override;

  private:
    std::shared_ptr<pending_fetch> fetch_;
    bool success_;
};
