// Repeating and one-shot timers on the UI thread: a first delay, then an interval, each tick calling the
// timer's callback. Every periodic action of the system (refreshes, animation, the pool's completions) runs
// on one.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/callback.h"

class ui_loop;

class timer {
  public:
    timer() = default;
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    // The timer owns the callback from now on; the previous one is deleted.
    void set_callback(std::unique_ptr<callback> cb);

    // (Re)starts: a first delay of 0 or less runs the callback before returning, then the interval repeats;
    // a positive first delay waits that long first. An interval of 0 or less makes it one-shot.
    void start(double first_delay, double interval);
    void stop();

    // While suspended the timer keeps its schedule but its ticks do not call the callback.
    void set_suspended(bool suspended) { suspended_ = suspended; }
    bool suspended() const { return suspended_; }
    bool armed() const { return timer_id_ != 0; }

    // Entry point of the loop's ticks; ids of timers already killed are ignored.
    static void timer_proc(ui_loop* loop, std::uint32_t id);
    // The loop is going away: its timers are disarmed without a call into it, so that a timer that
    // outlives it (a static of a layer still shown at the end of the run) never reaches back.
    static void forget_loop(ui_loop* loop);

  private:
    void arm(double seconds);
    void kill();
    void fire();

    double interval_ = 0;
    double first_delay_ = 0;
    std::unique_ptr<callback> on_tick_;
    std::uint32_t timer_id_ = 0;
    ui_loop* loop_ = nullptr;
    bool first_shot_ = false;
    bool suspended_ = false;
    // Raised by every start and stop, so a callback that stops or restarts its timer is not overridden.
    std::uint64_t generation_ = 0;
    // Cleared by the destructor, so start can tell whether its immediate tick destroyed the timer.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// While suspended no timer callback runs anywhere; ticks resume on their schedule afterwards.
void suspend_timers();
void resume_timers();
