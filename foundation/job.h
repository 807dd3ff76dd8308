// A unit of slow work (a download, an import, a log-in) run on the thread pool, and the record the pool
// queues around it.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/progress_listener.h"

class job {
  public:
    virtual ~job() = default;
    // Runs the work; tests listener.stopped() between steps and stops early when it is set.
    virtual void run(progress_listener& listener) = 0;
};

class pool_job {
  public:
    pool_job() = default;
    explicit pool_job(std::shared_ptr<job> work, int priority = 10)
        : priority_(priority), job_(std::move(work)) {}

    // Runs the job with this record's listener; nothing when there is no job.
    void run();
    void set_status(int state) { listener_.set_status(state); }

    // Every submitter gives 10; the queue itself is first in, first out.
    int priority_ = 10;
    // Assigned by thread_pool::submit; 0 before.
    std::atomic<int> id_{0};
    progress_listener listener_;
    std::shared_ptr<job> job_;
};
