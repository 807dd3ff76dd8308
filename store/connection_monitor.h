// The gatekeeper of every server job: by the connection state it runs a job at once, keeps it until the
// log-in is done, hands it to the thread pool or drops it; it also logs in on first use, re-checks the
// server every minute and announces the state in the view.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/job.h"
#include "foundation/timer.h"
#include "store/services.h"

enum connection_states : int {
    conn_none = 0,
    conn_connecting = 1,
    conn_connected = 2,
    conn_no_server = 3,
    conn_lost = 4
};
extern std::atomic<int> connection_state;

// The server check of the minute's probe; probe_internet unless replaced. It runs on a thread of its own.
extern std::function<bool()> internet_probe;
// The clock of the minute's probe, in ticks (60 a second); tick_count unless replaced.
extern std::function<std::int64_t()> monitor_ticks;

enum class submit_outcome { ran, pending, pooled, dropped };

class connection_monitor {
  public:
    // Made on first use (from the UI thread: its timer lives there) and kept for the run.
    static connection_monitor& instance();
    // Tests: stops the timer and forgets the monitor, its pending jobs and the connection state.
    static void destroy_instance();

    // Returns the pool's job id when the job went to the pool, else 0.
    int submit(std::shared_ptr<job> work, bool run_now, submit_outcome* outcome = nullptr);
    void cancel(int job_id);
    void connect(bool run_now);
    void on_timer();
    std::size_t pending_count();
    int shown_state() const { return shown_state_; }
    // Whether a server check started by the timer has not yet been read (UI thread).
    bool probe_out() const { return probe_.valid(); }

  private:
    connection_monitor() = default;
    void start();
    int to_pool(std::shared_ptr<job> work);

    std::mutex pending_mutex_;
    std::vector<std::shared_ptr<job>> pending_;
    timer timer_;
    std::int64_t last_probe_ = 0;
    std::future<bool> probe_;
    int shown_state_ = conn_none;
};

int submit_server_job(std::shared_ptr<job> work, bool run_now);
// Cancels a pool job through the monitor (the tile pipeline and the cached fetches use it).
void cancel_pool_job(int job_id);

// Whether the server accepts a connection.
bool probe_internet();
bool probe_internet_now();

// On a pool thread: log in, update the packages, offer a newer program version.
class login_job : public job {
  public:
    void run(progress_listener& listener) override;
};

// On the UI thread: the new-version notice.
class new_version_job : public job {
  public:
    void run(progress_listener& listener) override;
};
void new_version_notice();
