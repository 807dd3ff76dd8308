// Tells a call that returns from one that hangs: the call runs on a thread of its own, and the test waits for
// it no longer than a limit far beyond what the call takes.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace test_support {

// Only a call that waits for something that never comes takes this long.
inline constexpr auto hang_limit = std::chrono::seconds(60);

class guarded_call {
  public:
    explicit guarded_call(std::function<void()> call)
        : thread_([this, call = std::move(call)] {
              call();
              done_.set_value();
          }) {}
    // Waits for the call whatever returned_within said: a test that found it hanging first ends the wait.
    ~guarded_call() { thread_.join(); }
    guarded_call(const guarded_call&) = delete;
    guarded_call& operator=(const guarded_call&) = delete;

    bool returned_within(std::chrono::seconds limit = hang_limit) {
        return future_.wait_for(limit) == std::future_status::ready;
    }

  private:
    std::promise<void> done_;
    std::future<void> future_ = done_.get_future();
    std::thread thread_;
};

}  // namespace test_support
