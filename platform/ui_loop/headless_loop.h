// A UI loop without a window system, pumped by its owner: tests run it step by step and, with the manual
// clock, move time forward without sleeping.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui_loop/ui_loop.h"

class headless_loop : public ui_loop {
  public:
    using clock = std::chrono::steady_clock;

    // The loop belongs to the thread that makes it. A manual clock starts at an arbitrary point and moves
    // only through advance.
    explicit headless_loop(bool manual_clock = false);

    void post(task fn) override;
    timer_id add_timer(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval,
                       task tick) override;
    void kill_timer(timer_id id) override;
    bool run_once() override;
    std::thread::id ui_thread_id() const override { return ui_thread_; }

    // Manual clock only: moves time forward by the duration, stopping at every timer tick on the way so that
    // ticks happen in time order, and runs everything that becomes ready.
    void advance(std::chrono::milliseconds by);

    clock::time_point now() const;
    std::size_t timer_count() const;

  private:
    struct timer_entry {
        clock::time_point due;
        std::chrono::milliseconds interval;
        std::shared_ptr<task> tick;
    };

    bool run_posted();
    bool run_due_timers();

    const bool manual_;
    const std::thread::id ui_thread_;
    clock::time_point manual_now_;
    mutable std::mutex mutex_;
    std::deque<task> posted_;
    std::map<timer_id, timer_entry> timers_;
    timer_id last_id_ = 0;
};
