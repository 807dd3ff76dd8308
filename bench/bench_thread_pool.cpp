// Costs of handing work to the pool and back: a submitted job reaching a worker, a completion drained on the
// UI loop, and a timer tick dispatched by the loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "foundation/thread_pool.h"
#include "foundation/timer.h"
#include "platform/ui_loop/headless_loop.h"

namespace {

// Counts each run by incrementing the atomic it points at. The atomic must outlive every job
// holding the pointer.
struct counting_job : job {
    std::atomic<long>* count;
    explicit counting_job(std::atomic<long>* c) : count(c) {}
    void run(progress_listener&) override { ++*count; }
};

// Each iteration submits `batch` jobs and spins until the shared counter catches up with the
// running total, so the time covers submission through to the last job finishing on a worker. For
// example, with Arg(100), the third iteration waits for `done` to reach 300.
void bm_submit_and_run(benchmark::State& state) {
    headless_loop loop;
    set_current_ui_loop(&loop);
    auto& pool = thread_pool::instance();
    pool.set_thread_count(6);
    std::atomic<long> done{0};
    long submitted = 0;
    // This is 1 or 100 jobs per iteration, from the Arg values below.
    const long batch = state.range(0);
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i)
            pool.submit(std::make_shared<pool_job>(std::make_shared<counting_job>(&done)));
        submitted += batch;
        while (done.load() < submitted)
            std::this_thread::yield();
    }
    // Total jobs over all iterations, because `submitted` accumulates across them.
    state.SetItemsProcessed(submitted);
    destroy_thread_pool();
    set_active_requests_enabled(true);
    set_current_ui_loop(nullptr);
}
// Real time is used because the work runs on pool workers, where the timing thread's CPU time
// would miss it.
BENCHMARK(bm_submit_and_run)->Arg(1)->Arg(100)->UseRealTime();

// Completions are queued straight onto the done queue without any worker, then drained on this
// thread.
void bm_drain_completions(benchmark::State& state) {
    headless_loop loop;
    set_current_ui_loop(&loop);
    auto& pool = thread_pool::instance();
    std::atomic<long> done{0};
    const long batch = state.range(0);
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i)
            pool.post_done(std::make_shared<counting_job>(&done));
        pool.run_done_jobs();
    }
    // `done` counts only jobs that actually ran, so jobs left undrained would not be reported.
    state.SetItemsProcessed(done.load());
    destroy_thread_pool();
    set_active_requests_enabled(true);
    set_current_ui_loop(nullptr);
}
BENCHMARK(bm_drain_completions)->Arg(100);

// Forty timers are started with 0.05 and 0.05, matching the 50 ms each iteration advances the
// loop. The reported items are the total callbacks fired.
void bm_timer_ticks(benchmark::State& state) {
    headless_loop loop(true);
    set_current_ui_loop(&loop);
    struct counter {
        long ticks = 0;
        void tick() { ++ticks; }
    } c;
    std::vector<std::unique_ptr<timer>> timers;
    for (int i = 0; i < 40; ++i) {
        timers.push_back(std::make_unique<timer>());
        timers.back()->set_callback(std::make_unique<member_callback<counter>>(&c, &counter::tick));
        timers.back()->start(0.05, 0.05);
    }
    for (auto _ : state)
        loop.advance(std::chrono::milliseconds(50));
    state.SetItemsProcessed(c.ticks);
    // Timers are destroyed before the loop is unset, while `c`, which their callbacks point at, is
    // still alive.
    timers.clear();
    set_current_ui_loop(nullptr);
}
BENCHMARK(bm_timer_ticks);

}  // namespace

BENCHMARK_MAIN();
