// Per-thread connections on a real file: one connection per thread, eleven writers at once, failures to
// open, and closing every connection while other threads still hold theirs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/db/database.h"
#include "platform/tests/temp_tree.h"
#include "test_support/temp_database.h"

namespace {

class db_registry_test : public ::testing::Test {
  protected:
    void SetUp() override { db::get_connection().exec("create table t (thread integer, n integer)"); }
    void TearDown() override { db::close_all_connections(); }
    static int count_rows(const std::string& sql) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        int n = -1;
        s.fetch_value(n);
        return n;
    }
    test_support::temp_database database_;
    const std::string dir_ = database_.folder();
};

TEST_F(db_registry_test, each_thread_has_its_own_connection) {
    db::connection* mine = &db::get_connection();
    EXPECT_EQ(mine, &db::get_connection());
    db::connection* other = nullptr;
    db::connection* other_again = nullptr;
    std::thread([&] {
        other = &db::get_connection();
        other_again = &db::get_connection();
        db::close_thread_connection();
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_EQ(other, other_again);
    EXPECT_TRUE(mine->is_open());
}

TEST_F(db_registry_test, a_thread_that_ends_releases_its_file) {
    const std::string file = dir_ + "/test.db";
    const int before = test_support::open_handles_to(file);
    ASSERT_GE(before, 1);  // this thread's own connection
    for (int round = 0; round < 3; ++round) {
        int while_open = 0;
        std::thread([&] {
            db::get_connection().exec("insert into t values (1, 1)");
            while_open = test_support::open_handles_to(file);
            db::close_thread_connection();
        }).join();
        EXPECT_EQ(while_open, before + 1);
        EXPECT_EQ(test_support::open_handles_to(file), before) << "round " << round;
    }
    EXPECT_EQ(count_rows("select count(*) from t"), 3);
}

TEST_F(db_registry_test, an_unopenable_path_raises_and_the_next_call_tries_again) {
    db::close_all_connections();
    db::set_database_path(dir_ + "/missing/folder/test.db");
    EXPECT_THROW(db::get_connection(), db::db_error);
    db::set_database_path(dir_ + "/test.db");
    EXPECT_EQ(count_rows("select count(*) from t"), 0);
}

// Six pool-like, three pipeline-like and two loader-like threads write at once, each through its own
// connection, in transactions and one statement at a time; the busy timeout must absorb every lock wait.
TEST_F(db_registry_test, eleven_threads_write_without_losing_rows) {
    constexpr int threads = 11, transactions = 10, rows_per_transaction = 20, single_rows = 5;
    std::atomic<int> failures{0};
    std::mutex errors_mutex;
    std::vector<std::string> errors;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                auto& conn = db::get_connection();
                db::statement insert(conn);
                insert.prepare("insert into t values (?, ?)");
                for (int k = 0; k < transactions; ++k) {
                    conn.begin();
                    for (int r = 0; r < rows_per_transaction; ++r)
                        insert.execute(std::make_tuple(t, k));
                    conn.commit();
                    // Readers interleave with the writers.
                    db::statement read(conn);
                    read.prepare("select count(*) from t where thread = ?", std::make_tuple(t));
                    int mine = 0;
                    read.fetch_value(mine);
                    if (mine != (k + 1) * rows_per_transaction) ++failures;
                }
                for (int r = 0; r < single_rows; ++r)
                    conn.execute("insert into t values (?, ?)", std::make_tuple(t, -1));
            } catch (const db::db_error& e) {
                std::lock_guard lock(errors_mutex);
                errors.push_back(e.what());
            }
            db::close_thread_connection();
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count_rows("select count(*) from t"),
              threads * (transactions * rows_per_transaction + single_rows));
    EXPECT_EQ(count_rows("select count(distinct thread) from t"), threads);
}

// close_all_connections leaves another thread's connection usable until that thread asks again; then the
// thread reopens, here on a file moved into place as a database reset would.
TEST_F(db_registry_test, close_all_lets_other_threads_finish_and_then_reopen) {
    db::get_connection().exec("insert into t values (1, 1), (1, 2)");
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    std::vector<int> seen;
    std::string error;
    auto wait_for = [&](int s) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return stage >= s; });
    };
    auto advance = [&](int s) {
        std::lock_guard lock(m);
        stage = s;
        cv.notify_all();
    };
    std::thread worker([&] {
        try {
            db::statement s(db::get_connection());
            s.prepare("select n from t order by n");
            int n = 0;
            s.fetch_value(n);
            seen.push_back(n);
            advance(1);
            wait_for(2);  // the other thread closes everything here
            while (s.fetch_value(n))
                seen.push_back(n);
            db::statement after(db::get_connection());
            after.prepare("select count(*) from t");
            after.fetch_value(n);
            seen.push_back(n);
        } catch (const db::db_error& e) {
            error = e.what();
        }
        db::close_thread_connection();
    });
    wait_for(1);
    db::close_all_connections();
    db::set_database_path(dir_ + "/rebuilt.db");
    db::get_connection().exec("create table t (thread integer, n integer)");
    advance(2);
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));  // finished on the old file, then counted the new one
}

// A thread whose reopen fails (the folder went, no descriptors left) keeps its connection object: a statement
// it made before still refers to it and must raise, not touch freed memory. The next call reopens it.
TEST_F(db_registry_test, a_failed_reopen_keeps_the_connection_that_statements_still_use) {
    db::get_connection().exec("insert into t values (1, 7)");
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    auto wait_for = [&](int s) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return stage >= s; });
    };
    auto advance = [&](int s) {
        std::lock_guard lock(m);
        stage = s;
        cv.notify_all();
    };
    bool reopen_raised = false, stale_statement_raised = false, same_connection = false;
    int n = 0;
    std::thread worker([&] {
        db::connection* first = &db::get_connection();
        db::statement outer(*first);
        advance(1);
        wait_for(2);  // every connection closed, the path now unopenable
        try {
            db::get_connection();
        } catch (const db::db_error&) {
            reopen_raised = true;
        }
        try {
            outer.prepare("select n from t");
        } catch (const db::db_error&) {
            stale_statement_raised = true;
        }
        advance(3);
        wait_for(4);  // the path is good again
        try {
            same_connection = &db::get_connection() == first;
            outer.prepare("select n from t");
            outer.fetch_value(n);
        } catch (const db::db_error&) {
        }
        db::close_thread_connection();
    });
    wait_for(1);
    db::close_all_connections();
    db::set_database_path(dir_ + "/missing/folder/test.db");
    advance(2);
    wait_for(3);
    db::set_database_path(dir_ + "/test.db");
    advance(4);
    worker.join();
    EXPECT_TRUE(reopen_raised);
    EXPECT_TRUE(stale_statement_raised);
    EXPECT_TRUE(same_connection);
    EXPECT_EQ(n, 7);
}

}  // namespace
