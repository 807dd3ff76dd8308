// Statements against a real SQLite file: typed binding and reading, cursors, blobs and the error texts.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "foundation/db/database.h"
#include "platform/tests/temp_tree.h"

namespace {

// Each test gets a fresh folder holding one database file with two tables: t has a column for each
// scalar type the tests bind, and blobs pairs a name with binary data.
class db_statement_test : public ::testing::Test {
  protected:
    void SetUp() override {
        conn_.open(dir_ + "/test.db");
        conn_.exec("create table t (s text, i integer, d double, f float, b integer)");
        conn_.exec("create table blobs (name text, data blob)");
    }
    void TearDown() override { conn_.close(); }
    // Members are built in declaration order, so tree_ must come before dir_, which reads its
    // path; conn_ is destroyed first, closing the file before the folder goes.
    test_support::temp_tree tree_;
    const std::string dir_ = tree_.path();
    db::connection conn_;
};

TEST_F(db_statement_test, typed_values_round_trip) {
    // The five tuple values bind to the five placeholders in order; the bool goes into the integer
    // column b.
    ASSERT_TRUE(conn_.execute("insert into t values (?,?,?,?,?)",
                              std::make_tuple(std::string("héllo"), 42, 2.5, 1.25f, true)));
    db::statement s(conn_);
    s.prepare("select s, i, d, f, b from t");
    std::string text;
    int i = 0;
    double d = 0;
    float f = 0;
    bool b = false;
    // std::tie hands the statement references, so fetch writes each column straight into the local
    // variables in select order.
    ASSERT_TRUE(s.fetch(std::tie(text, i, d, f, b)));
    EXPECT_EQ(text, "héllo");
    EXPECT_EQ(i, 42);
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_FLOAT_EQ(f, 1.25f);
    EXPECT_TRUE(b);
    // One row was inserted, so the second fetch finds no row and returns false.
    EXPECT_FALSE(s.fetch(std::tie(text, i, d, f, b)));
    EXPECT_FALSE(s.fetch(std::tie(text, i, d, f, b)));  // finalised: no further step
}

TEST_F(db_statement_test, null_text_keeps_value_and_fetch_row_gives_empty) {
    conn_.exec("insert into t (i) values (7)");
    db::statement s(conn_);
    s.prepare("select s, i from t");
    std::string text = "previous";
    int i = 0;
    ASSERT_TRUE(s.fetch(std::tie(text, i)));
    // Column s is NULL in this row, so fetch leaves the string's earlier value in place rather
    // than clearing it.
    EXPECT_EQ(text, "previous");
    EXPECT_EQ(i, 7);

    // Preparing again on the same statement restarts the query from its first row.
    s.prepare("select s, i from t");
    std::vector<std::string> row;
    ASSERT_TRUE(s.fetch_row(row));
    // fetch_row turns every column into text: the NULL becomes an empty string and the integer 7
    // becomes "7".
    EXPECT_EQ(row, (std::vector<std::string>{"", "7"}));
    EXPECT_FALSE(s.fetch_row(row));
}

TEST_F(db_statement_test, prepare_binds_one_text_or_a_tuple_and_ignores_extras) {
    conn_.exec("insert into t (s, i) values ('a', 1), ('b', 2), ('c', 3)");
    db::statement s(conn_);
    int count = 0;
    // A single std::string, not wrapped in a tuple, binds to the one placeholder.
    s.prepare("select count(*) from t where s = ?", std::string("b"));
    ASSERT_TRUE(s.fetch_value(count));
    EXPECT_EQ(count, 1);

    // The tuple has two values but the SQL has one placeholder; the extra text is dropped and only
    // 2 binds, matching the rows 2 and 3.
    s.prepare("select count(*) from t where i >= ?", std::make_tuple(2, std::string("extra")));
    ASSERT_TRUE(s.fetch_value(count));
    EXPECT_EQ(count, 2);

    // No parameters in the SQL: nothing is bound and nothing is raised.
    EXPECT_NO_THROW(s.prepare("select count(*) from t", std::make_tuple(1, 2.0)));
    ASSERT_TRUE(s.fetch_value(count));
    EXPECT_EQ(count, 3);
}

TEST_F(db_statement_test, a_failed_read_raises_and_does_not_restart) {
    conn_.exec("insert into t (s) values ('a')");
    db::statement s(conn_);
    s.prepare("select count(*) from t where s = ?", "a");  // a literal binds as one text
    int count = 0;
    ASSERT_TRUE(s.fetch_value(count));
    EXPECT_EQ(count, 1);

    // SQLite's abs cannot represent the absolute value of the smallest 64-bit integer, so stepping
    // this query fails with an overflow error.
    s.prepare("select abs(?)", std::make_tuple(INT64_MIN));
    std::int64_t value = 0;
    try {
        s.fetch_value(value);
        ADD_FAILURE() << "no db_error";
    } catch (const db::db_error& e) {
        // The message is the SQL text followed directly by SQLite's error text, with no separator
        // between them.
        EXPECT_EQ(std::string(e.what()), "select abs(?)integer overflow");
    }
    // After the failure the statement is finished: the next fetch returns false instead of running
    // the query again.
    EXPECT_FALSE(s.fetch_value(value));
}

TEST_F(db_statement_test, fetch_all_reads_every_row_as_text) {
    conn_.exec("insert into t (s, i) values ('x', 1), (NULL, 2)");
    db::statement s(conn_);
    s.prepare("select s, i from t order by i");
    const auto rows = s.fetch_all();
    // fetch_all returns every remaining row as text, with NULL as an empty string; the second call
    // finds the cursor already done and returns nothing.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"x", "1"}, {"", "2"}}));
    EXPECT_TRUE(s.fetch_all().empty());
}

TEST_F(db_statement_test, execute_reuses_the_statement_and_execute_rows_runs_each_row) {
    db::statement s(conn_);
    s.prepare("insert into t (s, i) values (?, ?)");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(s.execute(std::make_tuple(std::to_string(i), i)));
    // An empty list of rows runs nothing and still reports success.
    EXPECT_TRUE(s.execute_rows({}));
    EXPECT_TRUE(s.execute_rows({{"a", "10"}, {"b", "11"}}));
    // A bad row stops there; the rows before it are stored.
    EXPECT_THROW(s.execute_rows({{"c", "12"}, {"too few"}}), db::db_error);
    db::statement q(conn_);
    int count = 0, sum = 0;
    q.prepare("select count(*), sum(i) from t");
    ASSERT_TRUE(q.fetch(std::tie(count, sum)));
    // Eight rows: five from the loop, a and b, and c, which was stored before the short row
    // raised; their i values sum to 43.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(sum, 0 + 1 + 2 + 3 + 4 + 10 + 11 + 12);
}

TEST_F(db_statement_test, blobs_come_from_input_streams_and_go_to_output_streams) {
    const std::string payload("a\0b\xff", 4);
    // full holds four bytes including an embedded zero byte, so the blob must be read and written
    // by length, not as a C string.
    std::istringstream full(payload), empty;
    ASSERT_TRUE(conn_.execute("insert into blobs values (?, ?)",
                              std::forward_as_tuple(std::string("full"), static_cast<std::istream&>(full))));
    ASSERT_TRUE(
        conn_.execute("insert into blobs values (?, ?)",
                      std::forward_as_tuple(std::string("empty"), static_cast<std::istream&>(empty))));
    // zeroblob(0) stores an empty blob that is not NULL, unlike the empty stream above.
    conn_.exec("insert into blobs values ('zero', zeroblob(0))");

    db::statement s(conn_);
    std::ostringstream out;
    s.prepare("select data from blobs where name = ?", std::string("full"));
    ASSERT_TRUE(s.fetch_value(out));
    EXPECT_EQ(out.str(), payload);

    int nulls = 0;
    s.prepare("select count(*) from blobs where data is null");
    ASSERT_TRUE(s.fetch_value(nulls));
    EXPECT_EQ(nulls, 1);  // the empty stream stored NULL

    std::ostringstream zero;
    s.prepare("select data from blobs where name = 'zero'");
    // An empty non-NULL blob still counts as a row: fetch_value returns true and writes nothing to
    // the stream.
    EXPECT_TRUE(s.fetch_value(zero));
    EXPECT_TRUE(zero.str().empty());
}

TEST_F(db_statement_test, a_reused_insert_stores_each_rows_own_blob) {
    // One prepared insert run row after row, as a cache writer does: an empty body must store NULL, not
    // the bytes the previous row bound.
    struct row {
        const char* name;
        std::string data;
    };
    // Empty and non-empty bodies alternate, so a blob left bound from the row before would show up
    // as data where NULL is expected.
    const row rows[] = {
        {"first", std::string("\x89PNG\0one", 8)}, {"empty", ""}, {"third", "three"}, {"last", ""}};
    db::statement insert(conn_);
    insert.prepare("insert into blobs values (?, ?)");
    for (const auto& r : rows) {
        std::istringstream in(r.data);
        ASSERT_TRUE(
            insert.execute(std::forward_as_tuple(std::string(r.name), static_cast<std::istream&>(in))));
    }
    for (const auto& r : rows) {
        db::statement select(conn_);
        select.prepare("select count(*) from blobs where name = ? and data is null", std::string(r.name));
        int nulls = -1;
        ASSERT_TRUE(select.fetch_value(nulls));
        // Exactly the rows with an empty body must hold NULL; the others must hold their own
        // bytes, checked next.
        EXPECT_EQ(nulls, r.data.empty() ? 1 : 0) << r.name;
        std::ostringstream out;
        select.prepare("select data from blobs where name = ?", std::string(r.name));
        ASSERT_TRUE(select.fetch_value(out)) << r.name;
        EXPECT_EQ(out.str(), r.data) << r.name;
    }
}

TEST_F(db_statement_test, failures_raise_their_texts) {
    conn_.exec("insert into t (s, i) values ('a', 1)");
    struct failure_case {
        const char* name;
        std::function<void(db::connection&)> run;
        std::string message;
    };
    // Each case runs against the shared connection and must raise db_error whose text equals
    // message exactly; texts starting with SQL carry the statement followed by SQLite's message.
    const std::vector<failure_case> cases = {
        {"prepare", [](db::connection& c) { db::statement(c).prepare("selec 1"); },
         "selec 1near \"selec\": syntax error"},
        {"exec", [](db::connection& c) { c.exec("drop table missing"); },
         "drop table missingno such table: missing"},
        {"fetch count",
         [](db::connection& c) {
             db::statement s(c);
             s.prepare("select s, i from t");
             std::string text;
             // The query yields two columns but the tuple has room for one, so the counts do not
             // match.
             s.fetch(std::tie(text));
         },
         "mismatched tuple output value counts"},
        {"fetch_value count",
         [](db::connection& c) {
             db::statement s(c);
             s.prepare("select s, i from t");
             std::string text;
             s.fetch_value(text);
         },
         "mismatched output value counts"},
        {"execute count",
         [](db::connection& c) {
             db::statement s(c);
             s.prepare("insert into t (s, i) values (?, ?)");
             // The insert has two placeholders but the tuple supplies one value.
             s.execute(std::make_tuple(1));
         },
         "mismatched tuple input value counts"},
        {"one-shot count",
         [](db::connection& c) { c.execute("insert into t (i) values (?)", std::make_tuple(1, 2)); },
         "sql input parameter count mismatch"},
        {"unknown type",
         [](db::connection& c) {
             struct opaque {};
             db::statement s(c);
             s.prepare("insert into t (i) values (?)");
             // A type with no binding rule makes the bind raise rather than store anything.
             s.execute(std::make_tuple(opaque{}));
         },
         "unknown data type for insertion"},
        {"empty cursor",
         [](db::connection& c) {
             db::statement s(c);
             // A create statement produces no result columns, so reading a row from it raises.
             s.prepare("create table x (a)");
             std::vector<std::string> row;
             s.fetch_row(row);
         },
         "empty cursor"},
        {"step failure",
         [](db::connection& c) {
             // The row with s = 'a' inserted at the start of this test makes the second 'a' break
             // the new unique index when stepped.
             c.exec("create unique index t_s on t (s)");
             c.execute("insert into t (s) values (?)", std::make_tuple(std::string("a")));
         },
         "insert into t (s) values (?)UNIQUE constraint failed: t.s"},
    };
    // SCOPED_TRACE labels any failure with the case name; a case that returns without throwing is
    // recorded as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run(conn_);
            ADD_FAILURE() << "no db_error";
        } catch (const db::db_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(db_statement_test, table_exists_and_last_insert_rowid) {
    EXPECT_TRUE(conn_.table_exists("t"));
    EXPECT_FALSE(conn_.table_exists("missing"));
    // The quotes are part of the name looked up, so this string must not match table t.
    EXPECT_FALSE(conn_.table_exists("t' or '1'='1"));
    // A temporary table is found too, not only tables of the main database.
    conn_.exec("create temp table scratch (a)");
    EXPECT_TRUE(conn_.table_exists("scratch"));
    conn_.exec("insert into t (i) values (1)");
    conn_.exec("insert into t (i) values (2)");
    // Table t is empty before these two inserts, so the second gets rowid 2.
    EXPECT_EQ(conn_.last_insert_rowid(), 2);
}

TEST_F(db_statement_test, new_database_file_is_private_and_bad_paths_raise) {
    // Opening a path that does not exist yet creates the file.
    db::connection c(dir_ + "/fresh.db");
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/fresh.db").c_str(), &st), 0);
    // The file must be readable and writable by its owner alone, whatever the process's file
    // creation mask allows.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(db::connection(dir_ + "/no/such/folder/x.db"), db::db_error);
    // A default-built connection is not open; a statement on it raises when preparing instead of
    // using a missing handle.
    db::connection closed;
    EXPECT_FALSE(closed.is_open());
    db::statement s(closed);
    EXPECT_THROW(s.prepare("select 1"), db::db_error);
}

// A symbolic link at the database path, dangling or not, absolute or relative, leads SQLite to the file
// behind it: that file is the database, and it is private too.
TEST_F(db_statement_test, the_database_file_is_private_whatever_path_leads_to_it) {
    struct case_ {
        const char* what;
        const char* target;    // what the path leads to, inside the test's folder
        const char* link;      // the link's text, or nullptr when the path is the file itself
        unsigned mode_before;  // the file's mode before the open; 0 when there is no file
    };
    // The link text is empty for an absolute link to the target; mode_before 0 means no file
    // exists before the open.
    const case_ cases[] = {
        {"a new file", "new/plain.db", nullptr, 0},
        {"an older file readable by all", "old/plain.db", nullptr, 0644},
        {"a dangling absolute link", "abs/real.db", "", 0},
        {"a dangling relative link", "rel/real.db", "../rel/real.db", 0},
        {"a link to an older file readable by others", "wide/real.db", "", 0664},
        {"a relative link to an older file readable by its group", "group/real.db", "../group/real.db", 0640},
    };
    // Relative links are read from the link's folder, never from the working one.
    test_support::scoped_cwd elsewhere(tree_.make_folder("cwd/deeper"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir_ + "/" + c.target;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        if (c.mode_before) {
            // The temporary connection creates the table with one old row and closes at the end of
            // this statement, before chmod widens the file's mode.
            db::connection(target).exec("create table kept (v text); insert into kept values ('old')");
            ASSERT_EQ(::chmod(target.c_str(), c.mode_before), 0);
        }
        std::string path = target;
        if (c.link) {
            // The link is named after the target's folder: for rel/real.db it is
            // dir_/links/rel.db, and its text ../rel/real.db, read from dir_/links, leads to
            // dir_/rel/real.db.
            path = dir_ + "/links/" + std::filesystem::path(c.target).parent_path().string() + ".db";
            std::filesystem::create_directories(dir_ + "/links");
            // An empty link text stands for an absolute link to the full target path.
            std::filesystem::create_symlink(*c.link ? c.link : target.c_str(), path);
        }
        {
            db::connection conn(path);
            // if not exists lets the same statements run whether or not the table was made before
            // the open.
            conn.exec("create table if not exists kept (v text); insert into kept values ('new')");
        }
        ASSERT_TRUE(std::filesystem::is_regular_file(target));
        if (c.link) {
            // Opening through the link must leave the link itself in place rather than replacing
            // it with a file.
            EXPECT_TRUE(std::filesystem::is_symlink(path));
        }
        EXPECT_EQ(test_support::mode_of(target), 0600u);
        db::connection check(target);
        db::statement s(check);
        s.prepare("select group_concat(v, ',') from kept");
        std::string values;
        ASSERT_TRUE(s.fetch_value(values));
        // A file that existed keeps its old row next to the new one; a file made by this open
        // holds only the new row.
        EXPECT_EQ(values, c.mode_before ? "old,new" : "new");
    }
}

}  // namespace
