/*
 * Tests timer scheduling on a headless loop whose clock moves only when the test advances it. The
 * cases cover a first delay followed by a repeating interval in seconds, restarts, stops,
 * suspension and callback ownership. Each test installs the loop as the current UI loop, so timers
 * register with it and fire during loop_.advance, and tick records the elapsed milliseconds. The
 * last tests cover a loop destroyed before its timer and a timer destroyed by its own callback.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui_loop/headless_loop.h"

namespace {

using std::chrono::milliseconds;

// Runs timers on a headless loop with a manual clock; each tick records the time since the start in ms.
class timer_test : public ::testing::Test {
  protected:
    // start_ is read after the loop is installed, so recorded ticks are times since the test
    // began.
    void SetUp() override {
        previous_ = current_ui_loop();
        set_current_ui_loop(&loop_);
        start_ = loop_.now();
    }
    void TearDown() override { set_current_ui_loop(previous_); }

    long now_ms() const {
        return static_cast<long>(std::chrono::duration_cast<milliseconds>(loop_.now() - start_).count());
    }
    void tick() {
        ticks_.push_back(now_ms());
        // on_tick_ lets a test stop, restart or inspect the timer from inside its own callback.
        if (on_tick_) on_tick_();
    }
    void attach(timer& t) {
        t.set_callback(std::make_unique<member_callback<timer_test>>(this, &timer_test::tick));
    }

    headless_loop loop_{true};
    ui_loop* previous_ = nullptr;
    headless_loop::clock::time_point start_;
    std::vector<long> ticks_;
    std::function<void()> on_tick_;
};

// first_delay and interval are in seconds, and an interval of 0 makes a one-shot. run_ms is how
// far the clock is advanced, and expected lists tick times in ms.
struct schedule_case {
    const char* name;
    double first_delay;
    double interval;
    long run_ms;
    std::vector<long> expected;
    bool armed_after;
};

TEST_F(timer_test, schedules) {
    // A zero or negative first delay ticks at once, inside start. Delays are cut to whole
    // milliseconds, so 0.0999 s fires at 99 ms and the 0.2 s interval then gives 299 and 499.
    const schedule_case cases[] = {
        {"immediate then every 0.1 s", 0, 0.1, 350, {0, 100, 200, 300}, true},
        {"one-shot after 5 s", 5, 0, 20000, {5000}, false},
        {"first delay then interval", 0.25, 0.1, 500, {250, 350, 450}, true},
        {"negative first delay runs at once", -1, 1, 2500, {0, 1000, 2000}, true},
        {"both zero run once", 0, 0, 5000, {0}, false},
        {"period truncated to whole ms", 0.0999, 0.2, 500, {99, 299, 499}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ticks_.clear();
        // Each case resets start_ because the loop's clock keeps running across cases.
        start_ = loop_.now();
        timer t;
        attach(t);
        t.start(c.first_delay, c.interval);
        loop_.advance(milliseconds(c.run_ms));
        EXPECT_EQ(ticks_, c.expected);
        EXPECT_EQ(t.armed(), c.armed_after);
    }
    EXPECT_EQ(loop_.timer_count(), 0u);  // destroyed timers leave nothing behind
}

TEST_F(timer_test, immediate_first_tick_runs_inside_start) {
    timer t;
    attach(t);
    t.start(0, 0.1);
    EXPECT_EQ(ticks_, std::vector<long>{0});
}

TEST_F(timer_test, restart_replaces_the_pending_schedule) {
    timer t;
    attach(t);
    t.start(1, 1);
    loop_.advance(milliseconds(500));
    t.start(2, 0.5);
    loop_.advance(milliseconds(3100));
    // Restarting at 500 ms drops the pending 1000 ms tick. The new first delay of 2 s counts from
    // the restart, giving 2500, and then a tick every 0.5 s.
    EXPECT_EQ(ticks_, (std::vector<long>{2500, 3000, 3500}));
}

TEST_F(timer_test, stopped_from_its_own_callback_never_ticks_again) {
    timer t;
    attach(t);
    on_tick_ = [&] {
        if (ticks_.size() == 2) t.stop();
    };
    t.start(0.1, 0.1);
    loop_.advance(milliseconds(1000));
    // Stopping on the second tick leaves the timer disarmed, and no third tick fires.
    EXPECT_EQ(ticks_, (std::vector<long>{100, 200}));
    EXPECT_FALSE(t.armed());
}

TEST_F(timer_test, stopped_from_the_immediate_tick_stays_stopped) {
    timer t;
    attach(t);
    on_tick_ = [&] { t.stop(); };
    // The immediate tick runs inside start and stops the timer, so start must not re-arm it
    // afterwards.
    t.start(0, 0.1);
    loop_.advance(milliseconds(500));
    EXPECT_EQ(ticks_, std::vector<long>{0});
    EXPECT_FALSE(t.armed());
}

TEST_F(timer_test, restarted_from_its_own_callback_follows_the_new_schedule) {
    timer t;
    attach(t);
    on_tick_ = [&] {
        if (ticks_.size() == 1) t.start(0.3, 0.3);
    };
    t.start(0.1, 0.1);
    loop_.advance(milliseconds(1000));
    // Restarting inside the first tick at 100 ms sets a new 0.3 s schedule counted from then: 400,
    // 700, 1000.
    EXPECT_EQ(ticks_, (std::vector<long>{100, 400, 700, 1000}));
}

TEST_F(timer_test, timer_without_callback_ticks_harmlessly) {
    timer t;
    t.start(0, 0.1);
    loop_.advance(milliseconds(300));
    EXPECT_TRUE(t.armed());
    // A null callback is accepted, and the timer keeps its schedule.
    t.set_callback(nullptr);
    loop_.advance(milliseconds(300));
    EXPECT_TRUE(t.armed());
}

TEST_F(timer_test, suspended_timer_keeps_its_schedule_without_calling_back) {
    timer t;
    attach(t);
    t.set_suspended(true);
    t.start(0.5, 0.2);
    loop_.advance(milliseconds(600));  // the first tick at 500 switches to the interval silently
    EXPECT_TRUE(ticks_.empty());
    t.set_suspended(false);
    loop_.advance(milliseconds(300));
    // Suspension only decides whether the callback runs. After resuming at 600 ms the ticks fall
    // at 700 and 900, on the 0.2 s interval that began at 500.
    EXPECT_EQ(ticks_, (std::vector<long>{700, 900}));
}

TEST_F(timer_test, global_suspension_skips_ticks_until_resumed) {
    timer t;
    attach(t);
    t.start(0.1, 0.1);
    suspend_timers();
    loop_.advance(milliseconds(250));
    resume_timers();
    loop_.advance(milliseconds(100));
    // The ticks at 100 and 200 ms fall while all timers are suspended, and they are skipped, not
    // queued. After resuming at 250 the next tick is at 300.
    EXPECT_EQ(ticks_, (std::vector<long>{300}));
}

TEST_F(timer_test, destroyed_timer_never_ticks) {
    {
        timer t;
        attach(t);
        t.start(0.1, 0.1);
    }
    // The timer's destructor removes it from the loop, so advancing afterwards calls nothing.
    loop_.advance(milliseconds(500));
    EXPECT_TRUE(ticks_.empty());
    EXPECT_EQ(loop_.timer_count(), 0u);
}

TEST_F(timer_test, set_callback_replaces_and_owns) {
    struct counting : callback {
        int* deleted;
        int* invoked;
        counting(int* d, int* i) : deleted(d), invoked(i) {}
        ~counting() override { ++*deleted; }
        void clear() override {}
        void invoke() override { ++*invoked; }
    };
    int deleted = 0, invoked = 0;
    {
        timer t;
        t.set_callback(std::make_unique<counting>(&deleted, &invoked));
        t.set_callback(std::make_unique<counting>(&deleted, &invoked));
        // Replacing a callback deletes the old one at once, and the timer deletes the one it holds
        // when it is destroyed.
        EXPECT_EQ(deleted, 1);
        t.start(0, 0);
        // start(0, 0) invokes the callback once, inside start.
        EXPECT_EQ(invoked, 1);
    }
    EXPECT_EQ(deleted, 2);
}

// A loop that goes before its timers (a layer's static timer still armed at the end of the run): the
// timer is disarmed and never calls into the loop again.
TEST_F(timer_test, a_timer_outliving_its_loop_is_disarmed_and_leaves_it_alone) {
    auto gone = std::make_unique<headless_loop>(true);
    set_current_ui_loop(gone.get());
    auto t = std::make_unique<timer>();
    attach(*t);
    t->start(0.1, 0.1);
    ASSERT_TRUE(t->armed());
    set_current_ui_loop(&loop_);
    // forget_loop disarms timers registered on that loop. After the loop is destroyed, stop and
    // the timer's destructor must not reach it.
    timer::forget_loop(gone.get());
    EXPECT_FALSE(t->armed());
    gone.reset();
    t->stop();
    t.reset();
    EXPECT_TRUE(ticks_.empty());
}

TEST_F(timer_test, no_loop_means_no_ticks) {
    set_current_ui_loop(nullptr);
    timer t;
    attach(t);
    t.start(0.1, 0.1);
    // With no current loop, start has nowhere to register, so the timer stays disarmed.
    EXPECT_FALSE(t.armed());
}

}  // namespace

namespace {

struct self_destroying {
    std::unique_ptr<timer> t = std::make_unique<timer>();
    int ticks = 0;
    void tick() {
        ++ticks;
        // The tick destroys the timer that is calling it.
        t.reset();
    }
};

TEST_F(timer_test, timer_destroyed_by_its_own_immediate_tick_is_left_alone) {
    self_destroying owner;
    owner.t->set_callback(std::make_unique<member_callback<self_destroying>>(&owner, &self_destroying::tick));
    timer* raw = owner.t.get();
    // start makes the immediate tick, which destroys the timer, so start must not touch the object
    // after the callback returns. raw is used only for this call.
    raw->start(0, 0.1);
    EXPECT_EQ(owner.ticks, 1);
    EXPECT_EQ(owner.t, nullptr);
    loop_.advance(milliseconds(300));
    // Nothing stays registered on the loop after the timer has destroyed itself.
    EXPECT_EQ(loop_.timer_count(), 0u);
}

}  // namespace
