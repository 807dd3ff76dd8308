/*
 * Implements a ui_loop that the test pumps by hand: posted functions queue in a deque, timers sit
 * in a map keyed by id, and run_once drains the queue once and then fires the due timers. One
 * mutex guards the queue, the timers and the manual time, so any thread may post. Every function
 * runs on the calling thread outside the lock, so it may post, add or kill timers. With the manual
 * clock, now() returns a stored time that only advance moves, stepping from one timer's due time
 * to the next.
 */
#include "platform/ui_loop/headless_loop.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

using std::chrono::milliseconds;

headless_loop::headless_loop(bool manual_clock)
    : manual_(manual_clock),
      ui_thread_(std::this_thread::get_id()),
      manual_now_(clock::time_point{} + std::chrono::hours(1)) {}

headless_loop::clock::time_point headless_loop::now() const {
    std::lock_guard lock(mutex_);
    return manual_ ? manual_now_ : clock::now();
}

void headless_loop::post(task fn) {
    if (!fn) return;
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
}

ui_loop::timer_id headless_loop::add_timer(milliseconds first_delay, milliseconds interval, task tick) {
    // now() takes the lock itself, so it is read before locking; std::mutex is not recursive.
    auto current = now();
    std::lock_guard lock(mutex_);
    // Skips 0, reserved by the interface, and any id still in use once the counter wraps.
    do {
        ++last_id_;
    } while (last_id_ == 0 || timers_.count(last_id_));
    // A zero period would tick without end inside one iteration.
    interval = std::max(interval, milliseconds(1));
    first_delay = std::max(first_delay, milliseconds(0));
    // Held by shared_ptr so run_due_timers can call the tick after unlocking even when the tick
    // kills its own timer.
    timers_[last_id_] = timer_entry{current + first_delay, interval, std::make_shared<task>(std::move(tick))};
    return last_id_;
}

void headless_loop::kill_timer(timer_id id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

std::size_t headless_loop::timer_count() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

bool headless_loop::run_posted() {
    std::deque<task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    // Functions posted while the batch runs wait for the next iteration, as in a message loop.
    for (auto& fn : batch)
        fn();
    return !batch.empty();
}

bool headless_loop::run_due_timers() {
    auto current = now();
    std::vector<std::pair<clock::time_point, timer_id>> due;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, t] : timers_)
            if (t.due <= current) due.emplace_back(t.due, id);
    }
    // Pairs sort by due time, ties by lower id, so ticks fire in time order.
    std::sort(due.begin(), due.end());
    bool ran = false;
    for (const auto& [when, id] : due) {
        std::shared_ptr<task> tick;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            // Killed or restarted by an earlier tick of this iteration.
            if (it == timers_.end() || it->second.due != when) continue;
            // Keeps the schedule: due 100, interval 30, current 110 gives 130; at current 200 the
            // next line makes it 230.
            it->second.due = when + it->second.interval;
            // A late loop ticks once, not once per missed period.
            if (it->second.due <= current) it->second.due = current + it->second.interval;
            tick = it->second.tick;
        }
        // An empty task still counts as a run.
        if (*tick) (*tick)();
        ran = true;
    }
    return ran;
}

bool headless_loop::run_once() {
    bool posted = run_posted();
    bool timers = run_due_timers();
    return posted || timers;
}

void headless_loop::advance(milliseconds by) {
    if (!manual_) throw std::logic_error("headless_loop::advance needs the manual clock");
    clock::time_point target;
    {
        std::lock_guard lock(mutex_);
        target = manual_now_ + by;
    }
    // Work ready now runs first. Each pass then moves the clock to the earliest due timer or the
    // target, never back, and runs to idle; ticks that add earlier timers are caught next pass.
    // Example: now 0, by 100, timer due 40 every 50: the clock stops at 40, 90, then 100, where
    // the next due of 140 ends it.
    run_until_idle();
    for (;;) {
        clock::time_point next = target;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, t] : timers_)
                next = std::min(next, t.due);
            manual_now_ = std::max(manual_now_, next);
        }
        run_until_idle();
        if (next >= target) break;
    }
}
