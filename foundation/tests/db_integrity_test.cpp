// Checking a database file that may be damaged without changing it: damage anywhere in the file is found,
// a journal a crash left is neither rolled back nor removed, and a check that runs past its budget stops.
#include "foundation/db/integrity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "foundation/db/database.h"
#include "platform/tests/temp_tree.h"
#include "test_support/damaged_database.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::file_bytes;

// A table of rows long enough to fill many pages, and a small table after it.
void make_database(const std::string& path, int rows = 2000) {
    db::connection c(path);
    c.exec("create table rows (id integer primary key, text text)");
    c.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           std::to_string(rows) +
           ") insert into rows select i, 'row number ' || i || ' ' || hex(randomblob(20)) from n");
    c.exec("create table last (v integer)");
    c.exec("insert into last values (42)");
}

db::integrity_report check(const std::string& path, std::chrono::milliseconds budget = 10s) {
    db::connection c;
    c.open_read_only(path);
    return db::check_integrity(c, budget);
}

TEST(db_integrity, damage_anywhere_is_found_and_the_file_is_left_as_it_was) {
    struct damage_case {
        const char* name;
        std::function<void(const std::string& path)> damage;
        db::integrity verdict;
    };
    const std::vector<damage_case> cases = {
        {"sound", [](const std::string&) {}, db::integrity::sound},
        {"a page in the middle of a table",
         [](const std::string& p) { test_support::garble_page(p, test_support::middle_leaf(p, "rows")); },
         db::integrity::damaged},
        {"the first page", [](const std::string& p) { test_support::garble_page(p, 1); },
         db::integrity::damaged},
        {"cut short", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); },
         db::integrity::damaged},
        {"no database at all",
         [](const std::string& p) { test_support::write_bytes(p, std::string(9000, 'x')); },
         db::integrity::damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_tree tree;
        const std::string path = tree.path("test.db");
        make_database(path);
        c.damage(path);
        const std::string bytes = file_bytes(path);
        const db::integrity_report report = check(path);
        EXPECT_EQ(report.verdict, c.verdict) << report.detail;
        if (c.verdict == db::integrity::sound) {
            EXPECT_EQ(report.detail, "ok");
        } else {
            EXPECT_NE(report.detail, "");
        }
        EXPECT_EQ(file_bytes(path), bytes);
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(tree.path()), {}).size(), 1u)
            << "nothing made beside the file";
    }
}

// A read-only connection refuses to roll back a journal a crash left; the file and the journal stay as
// they were for whoever reads them next.
TEST(db_integrity, a_journal_left_by_a_crash_is_found_and_kept) {
    test_support::temp_tree tree;
    const std::string first = tree.path("first.db");
    make_database(first);
    const std::string path = tree.path("crashed.db");
    test_support::crash_copy(first, {"update rows set text = text || ' changed'"}, path);
    const std::string bytes = file_bytes(path);
    const std::string journal = file_bytes(path + "-journal");
    ASSERT_FALSE(journal.empty());
    {
        db::connection c;
        c.open_read_only(path);
        EXPECT_TRUE(db::rollback_pending(c));
        EXPECT_EQ(db::check_integrity(c, 10s).verdict, db::integrity::unfinished);
    }
    EXPECT_EQ(file_bytes(path), bytes);
    EXPECT_EQ(file_bytes(path + "-journal"), journal);

    db::connection sound;
    sound.open_read_only(first);
    EXPECT_FALSE(db::rollback_pending(sound));
}

TEST(db_integrity, a_check_that_runs_past_its_budget_stops_unfinished) {
    test_support::temp_tree tree;
    const std::string path = tree.path("large.db");
    {
        db::connection c(path);
        c.exec("create table blobs (data blob)");
        c.exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into blobs select randomblob(20000) from n");
    }
    const db::integrity_report report = check(path, 0ms);
    EXPECT_EQ(report.verdict, db::integrity::unfinished) << report.detail;
    EXPECT_EQ(report.detail, "stopped after 0 ms");
    EXPECT_EQ(check(path).verdict, db::integrity::sound) << "within a budget it can keep, it finishes";
}

// A watchdog clock on which every wait runs to its end at once: the check seems to take longer than any
// budget, and the first wait the watchdog asks for tells when it would have stopped the check.
class instant_clock : public db::watch_clock {
  public:
    bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable_any&, std::stop_token,
              std::chrono::milliseconds time, const std::function<bool()>& done) const override {
        if (!first_wait_) {
            first_wait_ = time;
            interrupted_ = !done();
        }
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        return done();
    }
    std::optional<std::chrono::milliseconds> first_wait() const { return first_wait_; }
    // False when the check had ended before the watchdog first looked.
    bool interrupted() const { return interrupted_; }

  private:
    mutable std::optional<std::chrono::milliseconds> first_wait_;
    mutable bool interrupted_ = false;
};

void make_blobs(const std::string& path, int rows) {
    db::connection c(path);
    c.exec("create table blobs (data blob)");
    c.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           std::to_string(rows) + ") insert into blobs select randomblob(20000) from n");
}

// The watchdog stops the check when its budget has passed, not some time later: measured on its own clock,
// so that a busy machine can't blur the bound.
TEST(db_integrity, the_watchdog_stops_the_check_once_its_budget_has_passed) {
    test_support::temp_tree tree;
    const std::string path = tree.path("large.db");
    make_blobs(path, 500);
    for (const auto budget : {50ms, 1000ms}) {
        SCOPED_TRACE(budget.count());
        // On a busy machine the watchdog's thread may first run after a short check has ended, or the check
        // may end on its own between the watchdog's look and its interrupt: then the check is whole, and it
        // is run again.
        bool interrupted = false;
        for (int attempt = 0; attempt < 200 && !interrupted; ++attempt) {
            const instant_clock clock;
            db::connection c;
            c.open_read_only(path);
            const db::integrity_report report = db::check_integrity(c, budget, {}, clock);
            ASSERT_TRUE(clock.first_wait());
            EXPECT_GE(*clock.first_wait(), budget);
            EXPECT_LE(*clock.first_wait(), budget * 6) << "a 50 ms budget stops within 300 ms";
            interrupted = clock.interrupted() && report.cut;
            if (!interrupted) {
                EXPECT_EQ(report.verdict, db::integrity::sound) << report.detail;
                continue;
            }
            EXPECT_EQ(report.verdict, db::integrity::unfinished) << report.detail;
            EXPECT_EQ(report.detail, "stopped after " + std::to_string(budget.count()) + " ms");
        }
        EXPECT_TRUE(interrupted);
    }
}

// A stop asked from outside ends a check that has no budget to speak of; one that finishes is not cut.
TEST(db_integrity, a_stop_ends_the_check_at_once) {
    test_support::temp_tree tree;
    const std::string path = tree.path("large.db");
    make_blobs(path, 500);
    db::connection c;
    c.open_read_only(path);
    std::stop_source stop;
    stop.request_stop();
    const db::integrity_report stopped = db::check_integrity(c, std::chrono::hours(24), stop.get_token());
    EXPECT_EQ(stopped.verdict, db::integrity::unfinished);
    EXPECT_TRUE(stopped.cut);
    EXPECT_EQ(stopped.detail, "stopped");
    const db::integrity_report whole =
        db::check_integrity(c, std::chrono::hours(24), std::stop_source().get_token());
    EXPECT_EQ(whole.verdict, db::integrity::sound);
    EXPECT_FALSE(whole.cut);
}

// A reader that takes no lock reads while another connection holds the file exclusively, where a reader
// that locks must wait; a path whose characters mean something in a URI names the same file.
TEST(db_integrity, a_reader_without_locks_never_waits_for_a_writer) {
    test_support::temp_tree tree;
    const std::string path = tree.path("odd ?name#%41&x=1.db");
    make_database(path, 300);
    db::connection writer(path);
    writer.exec("begin exclusive");
    writer.exec("insert into last values (7)");
    {
        db::connection locking;
        locking.open_read_only(path, 0);
        EXPECT_EQ(db::check_integrity(locking, 10s).verdict, db::integrity::unfinished) << "locked out";
    }
    db::connection unlocked;
    unlocked.open_unlocked(path);
    const db::integrity_report report = db::check_integrity(unlocked, 10s);
    EXPECT_EQ(report.verdict, db::integrity::sound) << report.detail;
    db::statement s(unlocked);
    s.prepare("select v from last");
    int v = 0;
    ASSERT_TRUE(s.fetch_value(v));
    EXPECT_EQ(v, 42) << "the committed content of that very file";
    writer.exec("rollback");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(tree.path()), {}).size(), 1u)
        << "nothing beside it";
}

}  // namespace
