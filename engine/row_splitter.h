// Splits per-row work of the renderer over every core: a few persistent worker threads plus the calling
// thread. Each row is computed the same way whichever thread takes it, so results never depend on the
// number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class row_splitter {
  public:
    // threads counts the caller too; 0 means one per core.
    explicit row_splitter(int threads = 0);
    ~row_splitter();
    row_splitter(const row_splitter&) = delete;
    row_splitter& operator=(const row_splitter&) = delete;

    // Calls fn(first, last) on disjoint ranges covering [0, count); returns when every range is done.
    // The first exception thrown by fn is rethrown here after all workers have stopped touching the work.
    void run(int count, const std::function<void(int, int)>& fn);

    int thread_count() const { return static_cast<int>(workers_.size()) + 1; }

    // The splitter the renderer uses.
    static row_splitter& shared();

  private:
    void worker_loop();
    void take_chunks();

    std::vector<std::thread> workers_;
    std::mutex run_mutex_;  // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    int busy_ = 0;

    const std::function<void(int, int)>* fn_ = nullptr;
    int count_ = 0;
    int chunk_ = 1;
    int next_ = 0;  // guarded by mutex_
    std::exception_ptr error_;
};
