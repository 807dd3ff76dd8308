// The worker threads that run jobs, and the done queue through which finished work comes back to run on the
// UI thread. One pool per process, made on first use from the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/job.h"
#include "foundation/timer.h"

class thread_pool;

// One worker thread: runs jobs until told to stop, with its own database connection.
class pool_thread {
  public:
    explicit pool_thread(thread_pool* pool) : pool_(pool) {}
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<bool> stop_{false};

  private:
    void run();

    thread_pool* pool_;
    std::thread thread_;
    std::shared_ptr<pool_job> current_;
};

class thread_pool {
  public:
    // The pool, made on the first call, which must come from the UI thread (its done timer lives there).
    static thread_pool& instance();
    // True while a pool exists.
    static bool exists();

    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // How many workers the first submission starts; no effect once they run.
    void set_thread_count(int count);
    // Queues the job and returns its id (1 for the first job of the process). Starts the workers on the first
    // call.
    int submit(std::shared_ptr<pool_job> job);
    // A queued job with the id is dropped unrun; a running one has its listener set to cancelled.
    void cancel(int id);
    // Queues a completion to run on the UI thread; any thread may call it.
    void post_done(std::shared_ptr<job> completion);
    // Runs the queued completions; the done timer calls it every 0.1 s (it is armed on the current UI loop
    // when the pool is made; with no loop set, nothing drains the queue unless this is called).
    void run_done_jobs();

    int thread_count() const { return thread_count_; }
    bool started() const { return started_; }
    // Workers created (and not yet stopped by the pool's destruction).
    int worker_count();

  private:
    friend class pool_thread;
    thread_pool();

    std::shared_ptr<pool_job> next_job();
    void job_finished(int id);
    void start_threads();

    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    int thread_count_ = 0;
    timer done_timer_;
    std::deque<std::shared_ptr<pool_job>> queue_;
    std::vector<std::shared_ptr<pool_job>> running_;
    std::deque<std::shared_ptr<job>> done_;
    std::recursive_mutex queue_mutex_;
    std::recursive_mutex running_mutex_;
    std::recursive_mutex done_mutex_;
    std::recursive_mutex threads_mutex_;
    std::condition_variable_any job_available_;
    std::vector<std::unique_ptr<pool_thread>> threads_;
};

// Shutdown: destroys the pool once its running jobs have returned (queued jobs and completions are dropped),
// then switches off the register of running downloads.
void destroy_thread_pool();
