/*
 * Runs the renderer's row ranges on persistent worker threads and the calling thread together. run
 * publishes the job (fn_, count_, chunk_, next_) under mutex_, bumps generation_ and wakes the
 * workers. Then every thread, the caller included, claims chunks through take_chunks until none is
 * left or a chunk throws. The caller waits on done_ until busy_ is back to 0, and only then clears
 * fn_ and rethrows the first error. run_mutex_ keeps a second run from overwriting a job that is
 * still in flight.
 */
#include "engine/row_splitter.h"

#include <algorithm>

// The caller counts as the first of threads, so only threads - 1 workers start. When
// hardware_concurrency reports 0 or 1, max makes threads 1, so no workers start and run does all
// the work inline.
row_splitter::row_splitter(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { worker_loop(); });
}

// stopping_ is set under the lock so that no worker can miss the wakeup between checking its
// predicate and waiting.
row_splitter::~row_splitter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_)
        t.join();
}

row_splitter& row_splitter::shared() {
    static row_splitter splitter;
    return splitter;
}

// Each chunk is claimed under the lock and run outside it. After any chunk throws, no further
// chunks are claimed, so the remaining rows are skipped.
void row_splitter::take_chunks() {
    for (;;) {
        int first;
        {
            std::lock_guard lock(mutex_);
            if (next_ >= count_ || error_) return;
            first = next_;
            next_ = std::min(count_, next_ + chunk_);
        }
        try {
            (*fn_)(first, std::min(count_, first + chunk_));
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
        }
    }
}

// seen holds the last generation this worker joined, so a spurious wakeup never re-enters a
// finished job. busy_ counts the workers inside take_chunks, which tells run when none can still
// touch fn_.
void row_splitter::worker_loop() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            ++busy_;
        }
        take_chunks();
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }
}

void row_splitter::run(int count, const std::function<void(int, int)>& fn) {
    if (count <= 0) return;
    std::lock_guard run_lock(run_mutex_);
    if (workers_.empty() || count == 1) {
        fn(0, count);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        fn_ = &fn;
        count_ = count;
        // About 16 chunks per thread. For example, 1000 rows on 8 threads give 1000 / 128 = 7 rows
        // per chunk; a small count falls back to 1.
        chunk_ = std::max(1, count / (thread_count() * 16));
        next_ = 0;
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    take_chunks();
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        // Workers that woke late find no chunk left and leave at once.
        done_.wait(lock, [&] { return busy_ == 0 && (next_ >= count_ || error_); });
        error = error_;
        fn_ = nullptr;
        count_ = 0;
    }
    if (error) std::rethrow_exception(error);
}
