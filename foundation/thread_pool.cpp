#include "foundation/thread_pool.h"

#include <algorithm>
#include <chrono>

#include "foundation/db/registry.h"
#include "foundation/db/work_gate.h"
#include "foundation/error_sink.h"

namespace {

std::mutex instance_mutex_;
thread_pool* instance_ = nullptr;
// Job ids stay unique across pools made and destroyed in one run.
std::atomic<int> next_id_{0};

}  // namespace

thread_pool& thread_pool::instance() {
    std::lock_guard lock(instance_mutex_);
    if (!instance_) instance_ = new thread_pool();
    return *instance_;
}

bool thread_pool::exists() {
    std::lock_guard lock(instance_mutex_);
    return instance_ != nullptr;
}

thread_pool::thread_pool() {
    done_timer_.set_callback(
        std::make_unique<member_callback<thread_pool>>(this, &thread_pool::run_done_jobs));
    done_timer_.start(0, 0.1);
}

thread_pool::~thread_pool() {
    stopping_ = true;
    done_timer_.stop();
    {
        std::lock_guard lock(threads_mutex_);
        for (auto& t : threads_)
            t->stop_ = true;
    }
    {
        // Under the queue mutex, so a worker between its stop test and its wait cannot miss the wake-up.
        std::lock_guard lock(queue_mutex_);
        job_available_.notify_all();
    }
    // Each worker finishes the job in hand before it sees its stop flag.
    std::vector<std::unique_ptr<pool_thread>> threads;
    {
        std::lock_guard lock(threads_mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads)
        t->join();
}

void thread_pool::set_thread_count(int count) {
    std::lock_guard lock(threads_mutex_);
    if (!started_) thread_count_ = count;
}

int thread_pool::worker_count() {
    std::lock_guard lock(threads_mutex_);
    return static_cast<int>(threads_.size());
}

void thread_pool::start_threads() {
    std::lock_guard lock(threads_mutex_);
    // A pool being destroyed takes no new workers: nobody would join them.
    if (started_ || stopping_) return;
    started_ = true;
    // A thread that cannot be made ends the submission with the library's error; the workers made so far
    // stay and no later submission tries again.
    for (int i = 0; i < thread_count_; ++i) {
        auto t = std::make_unique<pool_thread>(this);
        t->start();
        threads_.push_back(std::move(t));
    }
}

int thread_pool::submit(std::shared_ptr<pool_job> job) {
    if (!job) return 0;
    if (!started_) start_threads();
    int id = ++next_id_;
    job->id_ = id;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(job));
    }
    job_available_.notify_one();
    return id;
}

std::shared_ptr<pool_job> thread_pool::next_job() {
    std::unique_lock lock(queue_mutex_);
    while (!stopping_ && queue_.empty())
        job_available_.wait_for(lock, std::chrono::seconds(2));
    if (stopping_ || queue_.empty()) return nullptr;
    auto job = queue_.front();
    queue_.pop_front();
    std::lock_guard running(running_mutex_);
    running_.push_back(job);
    return job;
}

void thread_pool::job_finished(int id) {
    std::lock_guard lock(running_mutex_);
    std::erase_if(running_, [id](const auto& j) { return j->id_ == id; });
}

void thread_pool::cancel(int id) {
    {
        std::lock_guard lock(queue_mutex_);
        std::erase_if(queue_, [id](const auto& j) { return j->id_ == id; });
    }
    std::lock_guard lock(running_mutex_);
    auto it = std::find_if(running_.begin(), running_.end(), [id](const auto& j) { return j->id_ == id; });
    if (it != running_.end()) (*it)->set_status(progress_listener::state_cancelled);
}

void thread_pool::post_done(std::shared_ptr<job> completion) {
    if (!completion) return;
    std::lock_guard lock(done_mutex_);
    done_.push_back(std::move(completion));
}

// Each completion runs without the done mutex held: completions take their own owners' locks, which other
// threads hold while they post to this queue, so holding it here would close a lock-order cycle.
void thread_pool::run_done_jobs() {
    for (;;) {
        std::shared_ptr<job> completion;
        {
            std::lock_guard lock(done_mutex_);
            if (done_.empty()) return;
            completion = std::move(done_.front());
            done_.pop_front();
        }
        progress_listener listener;
        completion->run(listener);
    }
}

void pool_thread::run() {
    // The connection exists before the first job; a database that cannot be opened yet is retried by the
    // job's own first use.
    db::open_thread_connection();
    while (!stop_) {
        current_ = pool_->next_job();
        if (stop_ || !current_) continue;
        int id = current_->id_;
        try {
            db::work_pass pass;
            current_->run();
        } catch (...) {
            // Nothing a job throws may end the worker; a failure the job did not report itself is said here.
            report_error("job " + std::to_string(id) + ": " + current_exception_text());
        }
        if (!stop_) pool_->job_finished(id);
        current_.reset();
        std::this_thread::yield();
    }
    db::close_thread_connection();
}

void destroy_thread_pool() {
    thread_pool* pool = nullptr;
    {
        std::lock_guard lock(instance_mutex_);
        pool = instance_;
    }
    // The pointer stays set while running jobs finish, so a job that submits more work during shutdown
    // reaches the stopping pool instead of making a new one.
    delete pool;
    {
        std::lock_guard lock(instance_mutex_);
        instance_ = nullptr;
    }
    set_active_requests_enabled(false);
}
