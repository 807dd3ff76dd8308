/*
 * Routes each tick from a UI loop to its timer through a registry keyed by loop and loop-side id,
 * so a tick whose timer was killed finds nothing and is dropped. start either fires at once and
 * then arms the interval, or arms the first delay, whose first tick re-arms at the interval. A
 * generation counter and a shared alive flag let a callback stop, restart or destroy its own timer
 * during the immediate tick without start arming it again.
 */
#include "foundation/timer.h"

#include <chrono>
#include <map>
#include <utility>

#include "platform/ui_loop/ui_loop.h"

namespace {

// UI thread only, like the timers themselves. Keyed by loop as well, since each loop numbers its own timers.
// Never destroyed: a timer that is itself a static may stop after every other static has gone.
std::map<std::pair<ui_loop*, std::uint32_t>, timer*>& timer_registry() {
    static auto* registry = new std::map<std::pair<ui_loop*, std::uint32_t>, timer*>;
    return *registry;
}
bool timers_suspended_ = false;

}  // namespace

void suspend_timers() {
    timers_suspended_ = true;
}
void resume_timers() {
    timers_suspended_ = false;
}

timer::~timer() {
    *alive_ = false;
    stop();
}

void timer::set_callback(std::unique_ptr<callback> cb) {
    on_tick_ = std::move(cb);
}

void timer::arm(double seconds) {
    // Zero, negative or NaN leaves it unarmed; this is what makes an interval of 0 one-shot.
    if (!(seconds > 0)) return;
    ui_loop* loop = current_ui_loop();
    if (!loop) return;  // no loop: like a failed system timer, it never ticks
    auto period = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // The id exists only after add_timer returns, so the tick lambda reads it through this holder,
    // filled in just below.
    auto holder = std::make_shared<std::uint32_t>(0);
    std::uint32_t id = loop->add_timer(period, period, [loop, holder] { timer_proc(loop, *holder); });
    *holder = id;
    timer_id_ = id;
    loop_ = loop;
    timer_registry().emplace(std::make_pair(loop, id), this);
}

void timer::forget_loop(ui_loop* loop) {
    auto& registry = timer_registry();
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->first.first != loop) {
            ++it;
            continue;
        }
        // Clearing the id makes a later kill return early instead of calling into the dead loop.
        it->second->timer_id_ = 0;
        it->second->loop_ = nullptr;
        it = registry.erase(it);
    }
}

void timer::kill() {
    if (timer_id_ == 0) return;
    timer_registry().erase({loop_, timer_id_});
    loop_->kill_timer(timer_id_);
    timer_id_ = 0;
    loop_ = nullptr;
}

void timer::stop() {
    ++generation_;
    kill();
    first_shot_ = false;
}

void timer::start(double first_delay, double interval) {
    first_delay_ = first_delay;
    interval_ = interval;
    stop();
    if (first_delay <= 0) {
        std::uint64_t started = generation_;
        auto alive = alive_;
        fire();
        if (*alive && generation_ == started) arm(interval);
    } else {
        first_shot_ = true;
        arm(first_delay);
    }
}

void timer::fire() {
    if (first_shot_) {
        first_shot_ = false;
        // The first-delay arming repeats at the delay; for start(2, 0.5) it is swapped after the
        // tick at 2 s for one every 0.5 s.
        kill();
        arm(interval_);
    }
    if (on_tick_ && !suspended_) on_tick_->invoke();
}

void timer::timer_proc(ui_loop* loop, std::uint32_t id) {
    // The tick is dropped, not queued; the loop keeps the timer armed.
    if (timers_suspended_) return;
    auto it = timer_registry().find({loop, id});
    if (it == timer_registry().end()) return;
    it->second->fire();
}
