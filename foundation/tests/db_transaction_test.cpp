// Nested transactions: which SQL reaches the database for each sequence of begin, commit and rollback, and
// that a rolled-back inner level never leaves half a unit of work stored.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "foundation/db/database.h"
#include "platform/tests/temp_tree.h"

namespace {

class db_transaction_test : public ::testing::Test {
  protected:
    void SetUp() override {
        conn_.open(dir_ + "/test.db");
        conn_.exec("create table t (v integer)");
        sqlite3_trace_v2(conn_.handle(), SQLITE_TRACE_STMT, &db_transaction_test::on_trace, &sent_);
    }
    void TearDown() override { conn_.close(); }
    static int on_trace(unsigned, void* context, void*, void* sql) {
        static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(sql));
        return 0;
    }
    int rows() {
        db::statement s(conn_);
        s.prepare("select count(*) from t");
        int n = -1;
        s.fetch_value(n);
        return n;
    }
    test_support::temp_tree tree_;
    const std::string dir_ = tree_.path();
    db::connection conn_;
    std::vector<std::string> sent_;
};

TEST_F(db_transaction_test, sequences_send_only_the_outermost_sql) {
    struct sequence_case {
        const char* ops;  // b begin, c commit, r rollback
        std::vector<std::string> sql;
        int throwing_commits;
    };
    const std::vector<sequence_case> cases = {
        {"bc", {"begin immediate", "commit"}, 0},
        {"bbc", {"begin immediate"}, 0},  // still open at depth 1
        {"bbcc", {"begin immediate", "commit"}, 0},
        {"br", {"begin immediate", "rollback"}, 0},
        // The inner rollback dooms the transaction; the outer commit rolls it back and says so.
        {"bbrc", {"begin immediate", "rollback"}, 1},
        {"bbrcc", {"begin immediate", "rollback"}, 1},
        {"bbbrrc", {"begin immediate", "rollback"}, 1},
        {"r", {}, 0},
        {"c", {}, 0},
        {"ccbc", {"begin immediate", "commit"}, 0},
        {"bcr", {"begin immediate", "commit"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops);
        sent_.clear();
        int throwing = 0;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
                case 'b':
                    conn_.begin();
                    break;
                case 'r':
                    EXPECT_NO_THROW(conn_.rollback());
                    break;
                case 'c':
                    try {
                        conn_.commit();
                    } catch (const db::db_error&) {
                        ++throwing;
                    }
                    break;
            }
        }
        EXPECT_EQ(sent_, c.sql);
        EXPECT_EQ(throwing, c.throwing_commits);
        if (conn_.transaction_depth() > 0) {
            EXPECT_EQ(sqlite3_get_autocommit(conn_.handle()), 0);
            conn_.rollback();
        }
        EXPECT_EQ(conn_.transaction_depth(), 0);
        EXPECT_NE(sqlite3_get_autocommit(conn_.handle()), 0) << "transaction left open";
    }
}

TEST_F(db_transaction_test, nested_commit_stores_every_level) {
    conn_.begin();
    conn_.execute("insert into t values (?)", std::make_tuple(1));
    conn_.begin();
    conn_.execute("insert into t values (?)", std::make_tuple(2));
    conn_.commit();
    conn_.execute("insert into t values (?)", std::make_tuple(3));
    conn_.commit();
    EXPECT_EQ(rows(), 3);
}

TEST_F(db_transaction_test, inner_rollback_keeps_outer_statements_from_autocommitting) {
    conn_.begin();
    conn_.execute("insert into t values (?)", std::make_tuple(1));
    conn_.begin();
    conn_.execute("insert into t values (?)", std::make_tuple(2));
    conn_.rollback();
    // The outer caller does not know; its later statements must not be stored on their own.
    conn_.execute("insert into t values (?)", std::make_tuple(3));
    EXPECT_THROW(conn_.commit(), db::db_error);
    conn_.rollback();  // what the outer caller's handler does
    EXPECT_EQ(rows(), 0);
}

TEST_F(db_transaction_test, rollback_after_a_failed_commit_ends_the_open_transaction) {
    conn_.exec("pragma foreign_keys = on");
    conn_.exec("create table parent (id integer primary key)");
    conn_.exec("create table child (pid integer references parent (id) deferrable initially deferred)");
    conn_.begin();
    conn_.exec("insert into child values (99)");
    EXPECT_THROW(conn_.commit(), db::db_error);  // deferred key check fails; SQLite keeps the transaction
    EXPECT_EQ(sqlite3_get_autocommit(conn_.handle()), 0);
    sent_.clear();
    EXPECT_NO_THROW(conn_.rollback());
    EXPECT_EQ(sent_, std::vector<std::string>{"rollback"});
    EXPECT_NE(sqlite3_get_autocommit(conn_.handle()), 0);
    db::statement s(conn_);
    int n = -1;
    s.prepare("select count(*) from child");
    s.fetch_value(n);
    EXPECT_EQ(n, 0);
}

}  // namespace

namespace {

// Holds the write lock from another thread for a while: through a connection of this program, or through a
// bare SQLite handle standing for another program.
class lock_holder {
  public:
    lock_holder(const std::string& file, bool this_program, std::chrono::milliseconds hold) {
        std::promise<void> locked;
        auto taken = locked.get_future();
        thread_ = std::thread([file, this_program, hold, &locked] {
            if (this_program) {
                db::connection c(file);
                c.begin();
                locked.set_value();
                std::this_thread::sleep_for(hold);
                c.execute("insert into t values (1)");
                c.commit();
            } else {
                sqlite3* handle = nullptr;
                sqlite3_open(file.c_str(), &handle);
                sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr);
                locked.set_value();
                std::this_thread::sleep_for(hold);
                sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
                sqlite3_close(handle);
            }
        });
        taken.wait();
    }
    ~lock_holder() { thread_.join(); }

  private:
    std::thread thread_;
};

}  // namespace

// A writer waits out a write of this program however long it takes, and waits for another program's lock
// only as long as its limit.
TEST_F(db_transaction_test, a_write_of_this_program_is_waited_out_and_another_programs_for_the_limit) {
    const db::busy_limits normal = db::current_busy_limits();
    db::set_busy_limits({std::chrono::milliseconds(100), normal.this_program});
    struct holder_case {
        bool this_program;
        bool waited_out;
    };
    for (const holder_case c : {holder_case{true, true}, holder_case{false, false}}) {
        SCOPED_TRACE(c.this_program ? "this program" : "another program");
        lock_holder holder(dir_ + "/test.db", c.this_program, std::chrono::milliseconds(800));
        bool began = false;
        try {
            conn_.begin();
            began = true;
            conn_.execute("insert into t values (2)");
            conn_.commit();
        } catch (const db::db_error& e) {
            EXPECT_TRUE(e.busy()) << e.what();
            conn_.rollback();
        }
        EXPECT_EQ(began, c.waited_out);
    }
    db::set_busy_limits(normal);
    EXPECT_EQ(rows(), 2);  // the first holder's row and the one written after it
}
