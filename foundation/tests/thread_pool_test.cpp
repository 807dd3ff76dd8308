/*
 * Tests the thread_pool singleton. Workers start on the first submit, and with one worker jobs run
 * in submission order. Each worker uses its own database connection. Cancelling drops a queued job
 * and signals a running one, and failures a job lets out are caught and reported. Completions
 * posted with post_done run later on the UI loop, drained by a 0.1 s timer or by run_done_jobs.
 * The fixture installs a headless loop as the current UI loop and destroys the pool after each
 * test, so each test gets a new instance.
 */
#include "foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/db/registry.h"
#include "foundation/error_sink.h"
#include "platform/ui_loop/headless_loop.h"
#include "test_support/temp_database.h"

namespace {

using std::chrono::milliseconds;

// A job made of a function, for tests.
struct lambda_job : job {
    std::function<void(progress_listener&)> body;
    explicit lambda_job(std::function<void(progress_listener&)> b) : body(std::move(b)) {}
    void run(progress_listener& l) override { body(l); }
};

// Wraps a body in a lambda_job inside a pool_job, the unit the pool accepts.
std::shared_ptr<pool_job> make_job(std::function<void(progress_listener&)> body) {
    return std::make_shared<pool_job>(std::make_shared<lambda_job>(std::move(body)));
}

// A gate that jobs wait at until the test opens it.
struct gate {
    // open may be called only once, since a promise's value can be set only once; any number of
    // threads can wait on the shared future.
    std::promise<void> open_promise;
    std::shared_future<void> opened = open_promise.get_future().share();
    void open() { open_promise.set_value(); }
    void wait() const { opened.wait(); }
};

class thread_pool_test : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_ui_loop();
        set_current_ui_loop(&loop_);
        // Destroying the pool turns active requests off, so each test starts and ends with them
        // on.
        set_active_requests_enabled(true);
    }
    void TearDown() override {
        destroy_thread_pool();
        set_active_requests_enabled(true);
        set_current_ui_loop(previous_);
    }
    // The worker count takes effect only if it is set before the first submission starts the
    // workers.
    thread_pool& pool(int workers) {
        auto& p = thread_pool::instance();
        p.set_thread_count(workers);
        return p;
    }

    test_support::temp_database database_{"pool.db"};
    headless_loop loop_{true};
    ui_loop* previous_ = nullptr;
};

TEST_F(thread_pool_test, first_job_starts_all_workers_and_ids_count_up) {
    auto& p = pool(6);
    EXPECT_FALSE(p.started());
    EXPECT_EQ(p.worker_count(), 0);
    std::promise<void> done;
    // The first submission starts every worker at once. Job ids are positive and go up by one per
    // submission.
    int first = p.submit(make_job([&](progress_listener&) { done.set_value(); }));
    EXPECT_TRUE(p.started());
    EXPECT_EQ(p.worker_count(), 6);
    int second = p.submit(make_job([](progress_listener&) {}));
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    p.set_thread_count(2);  // too late: the workers exist
    EXPECT_EQ(p.thread_count(), 6);
    // Waiting here makes sure the job has used done before the promise goes out of scope.
    done.get_future().wait();
}

TEST_F(thread_pool_test, at_most_six_run_at_once_each_on_its_own_connection) {
    auto& p = pool(6);
    gate release;
    std::atomic<int> running{0}, peak{0};
    std::mutex m;
    std::set<const void*> connections;
    std::set<std::thread::id> threads;
    std::vector<std::promise<void>> started(6);
    std::vector<std::future<void>> finished;
    // Eight jobs go to six workers. The six jobs that wait at the gate hold every worker, so the
    // last two can start only after release opens.
    for (int i = 0; i < 8; ++i) {
        auto fin = std::make_shared<std::promise<void>>();
        finished.push_back(fin->get_future());
        p.submit(make_job([&, i, fin](progress_listener&) {
            int now = ++running;
            // Raises peak to now unless it is already higher. A failed compare_exchange_weak
            // reloads old, so the loop ends once peak is at least now.
            int old = peak.load();
            while (now > old && !peak.compare_exchange_weak(old, now)) {
            }
            {
                std::lock_guard lock(m);
                // get_connection is called on the job's own thread, so the set of addresses counts
                // connections per worker.
                connections.insert(&db::get_connection());
                threads.insert(std::this_thread::get_id());
            }
            if (i < 6) {
                started[static_cast<std::size_t>(i)].set_value();
                release.wait();
            }
            --running;
            fin->set_value();
        }));
    }
    for (auto& s : started)
        s.get_future().wait();
    release.open();
    for (auto& f : finished)
        f.wait();
    // A peak of exactly 6 shows that six jobs ran together and none beyond the worker count. The
    // same six threads and six connections serve all eight jobs.
    EXPECT_EQ(peak.load(), 6);
    EXPECT_EQ(threads.size(), 6u);
    EXPECT_EQ(connections.size(), 6u);
}

TEST_F(thread_pool_test, queued_job_cancelled_before_it_runs_never_runs) {
    auto& p = pool(1);
    gate release, blocker_started;
    std::atomic<bool> cancelled_ran{false};
    std::promise<std::vector<int>> order_done;
    // order is written only on the single worker thread and is read through the copy handed to the
    // promise.
    std::vector<int> order;
    p.submit(make_job([&](progress_listener&) {
        order.push_back(1);
        blocker_started.open();
        release.wait();
    }));
    // Waiting for the blocker to start means the next two jobs are queued behind a busy single
    // worker, not running.
    blocker_started.wait();
    int victim = p.submit(make_job([&](progress_listener&) { cancelled_ran = true; }));
    p.submit(make_job([&](progress_listener&) {
        order.push_back(3);
        order_done.set_value(order);
    }));
    p.cancel(victim);
    // Cancelling an unknown id does nothing.
    p.cancel(987654);  // matches nothing
    release.open();
    // Job 3 ran straight after job 1, so the cancelled job was taken out of the queue.
    EXPECT_EQ(order_done.get_future().get(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(cancelled_ran);
}

TEST_F(thread_pool_test, running_job_is_told_to_stop_and_decides_itself) {
    auto& p = pool(2);
    gate started;
    std::promise<int> seen;
    int id = p.submit(make_job([&](progress_listener& l) {
        started.open();
        // Cancelling a running job does not end it. The job polls stopped() and returns when it
        // chooses, and its listener then reports state_cancelled.
        while (!l.stopped())
            std::this_thread::yield();
        seen.set_value(l.state());
    }));
    started.wait();
    p.cancel(id);
    EXPECT_EQ(seen.get_future().get(), progress_listener::state_cancelled);
}

TEST_F(thread_pool_test, throwing_job_does_not_end_its_worker) {
    auto& p = pool(1);
    std::promise<std::thread::id> first, second;
    p.submit(make_job([&](progress_listener&) {
        first.set_value(std::this_thread::get_id());
        throw std::runtime_error("job failure");
    }));
    // A thrown value that is not a std::exception is caught as well.
    p.submit(make_job([&](progress_listener&) { throw 42; }));
    p.submit(make_job([&](progress_listener&) { second.set_value(std::this_thread::get_id()); }));
    // The third job runs on the same thread as the first, so the worker outlived both throws.
    EXPECT_EQ(first.get_future().get(), second.get_future().get());
}

TEST_F(thread_pool_test, a_failure_a_job_lets_out_is_reported) {
    auto& p = pool(1);
    // error_capture collects what reaches the error sink. A failing job is reported as "job <id>:
    // " followed by what() for a std::exception, or by "unknown error" for anything else.
    error_capture capture;
    std::promise<void> after;
    const int failing = p.submit(make_job([](progress_listener&) { throw std::runtime_error("disk full"); }));
    const int odd = p.submit(make_job([](progress_listener&) { throw 42; }));
    p.submit(make_job([&](progress_listener&) { after.set_value(); }));
    after.get_future().wait();
    // One worker: both failures were dealt with before the last job began.
    const std::vector<error_report> expected = {
        {error_level::error, "job " + std::to_string(failing) + ": disk full"},
        {error_level::error, "job " + std::to_string(odd) + ": unknown error"}};
    EXPECT_EQ(capture.reports(), expected);
}

TEST_F(thread_pool_test, completions_run_on_the_ui_loop_at_the_next_drain) {
    auto& p = pool(2);
    std::vector<std::string> log;
    std::thread::id ran_on;
    std::promise<void> posted;
    p.submit(make_job([&](progress_listener&) {
        // post_done called from a worker only queues the completion; it runs later on the UI loop.
        p.post_done(std::make_shared<lambda_job>([&](progress_listener& l) {
            ran_on = std::this_thread::get_id();
            log.push_back("first state " + std::to_string(l.state()));
            // Posted by a completion on the UI thread: runs in the same drain.
            p.post_done(std::make_shared<lambda_job>([&](progress_listener&) { log.push_back("chained"); }));
        }));
        posted.set_value();
    }));
    posted.get_future().wait();
    loop_.run_until_idle();
    EXPECT_TRUE(log.empty());  // nothing runs before the 0.1 s timer drains the queue
    loop_.advance(milliseconds(100));
    // The completion's listener reports state 0, and the completion it posts runs right after it.
    EXPECT_EQ(log, (std::vector<std::string>{"first state 0", "chained"}));
    // Completions run on the loop's UI thread, not on the worker that posted them.
    EXPECT_EQ(ran_on, loop_.ui_thread_id());
}

// A completion may need a lock that another thread holds while it posts a completion: the drain must not
// hold the done queue's lock while a completion runs, or the two wait for each other for ever.
TEST_F(thread_pool_test, a_completion_waiting_for_a_poster_does_not_deadlock_the_drain) {
    auto& p = pool(1);
    std::mutex owner_lock;  // stands for a lock such as the pending fetches' one
    std::promise<void> lock_taken, completion_started, finished;
    auto started_future = completion_started.get_future().share();
    auto finished_future = finished.get_future();
    std::atomic<int> ran{0};
    // Completion A signals that it has started and then needs owner_lock, which the poster holds.
    p.post_done(std::make_shared<lambda_job>([&](progress_listener&) {
        completion_started.set_value();
        std::lock_guard lock(owner_lock);
        ++ran;
    }));
    // The poster holds owner_lock until A has started, then posts B, which needs the done queue's
    // lock. It releases owner_lock only when post_done returns.
    std::thread poster([&] {
        std::unique_lock held(owner_lock);
        lock_taken.set_value();
        started_future.wait();
        p.post_done(std::make_shared<lambda_job>([&](progress_listener&) { ++ran; }));
    });
    lock_taken.get_future().wait();
    // run_done_jobs runs A on a thread of its own, so the test thread can watch for a deadlock.
    std::thread drain([&] {
        p.run_done_jobs();
        poster.join();
        finished.set_value();
    });
    if (finished_future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the drain and the posting thread deadlocked";
        // _Exit ends the process without running destructors, since destroying joinable
        // std::thread objects would call std::terminate.
        std::_Exit(1);  // both threads are stuck for good
    }
    drain.join();
    // B may still be queued after the first drain returns, so a second drain runs it. ran is 2
    // only when both completions have run.
    p.run_done_jobs();
    EXPECT_EQ(ran, 2);
}

TEST_F(thread_pool_test, destroying_an_unused_pool_returns_at_once) {
    pool(6);
    destroy_thread_pool();
    EXPECT_FALSE(thread_pool::exists());
    // A pool that never started still turns active requests off and leaves no timer on the loop
    // when destroyed.
    EXPECT_FALSE(active_requests_enabled());
    EXPECT_EQ(loop_.timer_count(), 0u);
}

TEST_F(thread_pool_test, destroying_a_busy_pool_waits_for_running_jobs_and_drops_the_rest) {
    auto& p = pool(1);
    gate started, release;
    std::atomic<bool> finished{false}, queued_ran{false}, completion_ran{false};
    p.submit(make_job([&](progress_listener&) {
        started.open();
        release.wait();
        std::this_thread::sleep_for(milliseconds(20));  // still busy while the pool is being destroyed
        finished = true;
    }));
    started.wait();
    p.submit(make_job([&](progress_listener&) { queued_ran = true; }));
    p.post_done(std::make_shared<lambda_job>([&](progress_listener&) { completion_ran = true; }));
    // Opening from another thread lets the blocked job go on while this thread is already inside
    // destroy_thread_pool.
    std::thread opener([&] { release.open(); });
    destroy_thread_pool();
    opener.join();
    // Destruction waited for the running job and discarded the queued job and the pending
    // completion. Advancing the loop by several drain periods shows that the completion never
    // runs.
    EXPECT_TRUE(finished);
    EXPECT_FALSE(queued_ran);
    loop_.advance(milliseconds(500));
    EXPECT_FALSE(completion_ran);
}

TEST_F(thread_pool_test, workers_that_end_leave_no_connection_open) {
    const std::string file = database_.file();
    auto& p = pool(3);
    // Every worker holds its connection while the three jobs wait for each other.
    std::atomic<int> arrived{0};
    gate all_in;
    for (int i = 0; i < 3; ++i)
        p.submit(make_job([&](progress_listener&) {
            db::get_connection();
            if (++arrived == 3) all_in.open();
            all_in.wait();
        }));
    const bool ready = all_in.opened.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ready) all_in.open();  // let the workers go, so that the pool can end
    ASSERT_TRUE(ready);
    // open_handles_to counts handles on the test database file: one per worker while the jobs
    // wait, none once the pool has ended its workers.
    EXPECT_EQ(test_support::open_handles_to(file), 3);
    destroy_thread_pool();
    EXPECT_EQ(test_support::open_handles_to(file), 0);
}

TEST_F(thread_pool_test, jobs_start_in_submission_order) {
    auto& p = pool(1);
    std::vector<int> order;
    std::promise<void> done;
    // With one worker, jobs start in the order they were submitted, and order is written only by
    // that worker.
    for (int i = 0; i < 20; ++i)
        p.submit(make_job([&, i](progress_listener&) {
            order.push_back(i);
            if (i == 19) done.set_value();
        }));
    done.get_future().wait();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
}

TEST(pool_job, runs_its_job_with_its_listener) {
    pool_job empty;
    empty.run();  // no job: nothing
    int seen = -1;
    pool_job pj(std::make_shared<lambda_job>([&](progress_listener& l) { seen = l.state(); }));
    // A pool_job built from a job has priority 10 by default. The status set on it is what the
    // job's listener reports when run calls the job.
    EXPECT_EQ(pj.priority_, 10);
    pj.set_status(progress_listener::state_running);
    pj.run();
    EXPECT_EQ(seen, progress_listener::state_running);
}

}  // namespace
