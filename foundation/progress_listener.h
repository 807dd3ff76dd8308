// The outcome and progress of one piece of work, handed to every job, and the process-wide register of
// running downloads that the progress bar and the webcam window read.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class progress_listener {
  public:
    enum : int { state_new = 0, state_running = 1, state_done = 2, state_failed = 3, state_cancelled = 4 };

    progress_listener() = default;
    virtual ~progress_listener();
    progress_listener(const progress_listener&) = delete;
    progress_listener& operator=(const progress_listener&) = delete;

    // The state may be set from another thread (a cancel) while the job runs.
    int state() const { return state_.load(); }
    void set_status(int state) { state_.store(state); }
    // Failed or cancelled: the job must not go on.
    bool stopped() const;

    // Registers a running download of the URL in place of this listener's previous one.
    void attach(const std::string& url);
    // Bytes received so far and the expected total (0 when unknown).
    virtual void progress(std::int64_t done, std::int64_t total);

    int active_request_id() const { return active_id_; }

  private:
    std::atomic<int> state_{state_new};
    int active_id_ = 0;
};

struct active_request {
    std::string url;
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// Each returns or changes nothing while the register is disabled; unknown ids are ignored.
int register_active_request(const std::string& url);
void release_active_request(int id);
void update_active_request(int id, std::int64_t done, std::int64_t total);

// On from program start; switched off when the thread pool is destroyed at shutdown.
void set_active_requests_enabled(bool enabled);
bool active_requests_enabled();

// Copies of the entries in id order, for the progress bar; empty while disabled.
std::vector<active_request> active_requests_snapshot();
// The entry of the first download of that URL, for the webcam window.
std::optional<active_request> find_active_request(const std::string& url);
