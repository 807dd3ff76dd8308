// Checking a database file that may be damaged without changing it: damage anywhere in the file is found,
// a journal a crash left is neither rolled back nor removed, and a check that runs past its budget stops.
#include "foundation/db/integrity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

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

}  // namespace
