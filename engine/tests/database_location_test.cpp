// Choosing the database place in a temporary tree: the per-user folder only, damaged files kept aside,
// unwritable places refused with a reason, the first-run flag, the self-test, and preparing the file at
// start-up.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/format.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/database_location.h"
#include "engine/user_data_file.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "platform/tests/temp_tree.h"
#include "store/schema.h"
#include "test_support/damaged_database.h"
#include "test_support/user_database.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void make_database(const fs::path& path, const std::string& extra_sql = "") {
    fs::create_directories(path.parent_path());
    db::connection c(path.string());
    c.exec("create table keep (v integer)");
    c.exec("insert into keep values (42)");
    if (!extra_sql.empty()) c.exec(extra_sql);
}

int kept_value(const fs::path& path) {
    db::connection c(path.string());
    db::statement s(c);
    s.prepare("select v from keep");
    int v = 0;
    s.fetch_value(v);
    return v;
}

const char* const not_a_database = "this is not a database file, it is plain text of some length....";

class database_location_test : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/db_location_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "cwd");
        fs::create_directories(root_ / "home");
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "cwd");
        save_env("XDG_DATA_HOME");
        save_env("HOME");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        db::set_database_path("unchanged.db");
    }
    void TearDown() override {
        db::close_all_connections();
        // The relative path set above would otherwise make the next test's database in whatever folder the
        // tests run from.
        db::set_database_path(previous_database_);
        fs::current_path(old_cwd_);
        for (const auto& [name, value] : saved_env_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ec;
        fs::permissions(root_ / "data", fs::perms::owner_all, ec);
        fs::remove_all(root_);
    }
    void save_env(const std::string& name) {
        const char* v = getenv(name.c_str());
        saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    const std::string previous_database_ = db::database_path();
    fs::path root_;
    fs::path old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(database_location_test, the_data_folder_is_the_only_place) {
    struct place_case {
        const char* name;
        std::function<void(const fs::path& root)> setup;
        bool is_new;
        int kept;  // the value the chosen file holds, 0 for none
    };
    const fs::path per_user = "data/Mirovanta/mirovanta2.db";
    const std::vector<place_case> cases = {
        {"fresh per-user folder", [](const fs::path&) {}, true, 0},
        {"existing database", [&](const fs::path& r) { make_database(r / per_user); }, false, 42},
        {"leftover self-test table",
         [&](const fs::path& r) { make_database(r / per_user, "create table test_table (id integer)"); },
         false, 42},
        {"a database in the current directory is not the user's",
         [&](const fs::path& r) { make_database(r / "cwd/mirovanta2.db"); }, true, 0},
        {"an empty file is an empty database", [&](const fs::path& r) { write_file(r / per_user, ""); },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(root_);
        const bool had_cwd_database = fs::exists(root_ / "cwd/mirovanta2.db");
        const located_database found = locate_database();
        ASSERT_TRUE(found) << found.database_problem;
        EXPECT_EQ(db::database_path(), (root_ / per_user).string());
        EXPECT_EQ(found.database_new, c.is_new);
        EXPECT_EQ(found.database_problem, "");
        EXPECT_EQ(found.database_notice, "");
        if (c.kept) {
            EXPECT_EQ(kept_value(root_ / per_user), c.kept);
        }
        db::connection check(db::database_path());
        EXPECT_FALSE(check.table_exists("test_table"));
        EXPECT_EQ(fs::exists(root_ / "cwd/mirovanta2.db"), had_cwd_database);
    }
}

// What a damaged file looks like: the bytes of a real database with the damage done.
std::string damaged_bytes(const fs::path& scratch, const std::function<void(std::string&)>& damage) {
    make_database(scratch, "create table filler (t text)");
    {
        db::connection c(scratch.string());
        c.exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
            "insert into filler select hex(randomblob(100)) from n");
    }
    std::string bytes = read_file(scratch);
    fs::remove(scratch);
    damage(bytes);
    return bytes;
}

std::vector<fs::path> kept_aside(const fs::path& folder) {
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("mirovanta2.db.damaged-", 0) == 0) kept.push_back(e.path());
    return kept;
}

// A file that fails its self-test is the user's data all the same: it is kept beside the new database under
// a dated name, and the user is told where.
TEST_F(database_location_test, a_damaged_file_is_kept_aside_and_a_new_database_made) {
    struct damage_case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const std::vector<damage_case> cases = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        {"cut inside the header", [](std::string& b) { b.resize(50); }},
        {"random bytes",
         [](std::string& b) {
             for (std::size_t i = 0; i < b.size(); ++i)
                 b[i] = static_cast<char>((i * 7919 + 13) % 251);
         }},
        {"garbled first page",
         [](std::string& b) {
             for (std::size_t i = 100; i < 4096; ++i)
                 b[i] = static_cast<char>(i * 31);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path folder = root_ / "data/Mirovanta";
        const fs::path path = folder / "mirovanta2.db";
        const std::string bytes = damaged_bytes(root_ / "scratch.db", c.damage);
        write_file(path, bytes);
        logging_enabled = true;
        log_open((root_ / "log.txt").string());
        const located_database found = locate_database();
        log_close();
        logging_enabled = false;
        ASSERT_TRUE(found) << found.database_problem;
        EXPECT_EQ(db::database_path(), path.string());
        EXPECT_TRUE(found.database_new);
        const auto kept = kept_aside(folder);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_file(kept[0]), bytes) << "the damaged file is kept as it was";
        EXPECT_NE(found.database_notice.find(path.string()), std::string::npos) << found.database_notice;
        EXPECT_NE(found.database_notice.find(kept[0].string()), std::string::npos) << found.database_notice;
        EXPECT_NE(read_file(root_ / "log.txt").find("damaged database kept as " + kept[0].string()),
                  std::string::npos);
        EXPECT_TRUE(database_self_test(path.string()));
        EXPECT_FALSE(fs::exists(root_ / "cwd/mirovanta2.db"));
    }
    // A second damaged file on the same day gets a name of its own: no kept file is overwritten.
    write_file(root_ / "data/Mirovanta/mirovanta2.db", not_a_database);
    ASSERT_TRUE(locate_database());
    EXPECT_EQ(kept_aside(root_ / "data/Mirovanta").size(), 2u);
}

// The user's rows, counted in the database the connections use now.
int user_rows_now() {
    return test_support::user_rows_in(db::get_connection());
}

int count_of(const std::string& sql) {
    db::statement s(db::get_connection());
    s.prepare(sql);
    int n = -1;
    s.fetch_value(n);
    return n;
}

// What a start does after locating the database: the tables made, then the rows that wait imported.
void start_on_new_database() {
    init_database(0);
    import_waiting_user_data();
}

std::string notice_for(const std::string& path, const fs::path& kept, const char* rows_told) {
    return (boost::format(damaged_database_notice) % path % kept.string()).str() + rows_told;
}

// Damage that the self-test's few writes never meet (a page in the middle of a table) is found before the
// program writes into the file: the file is kept aside as it was, and the user's own rows that can still be
// read reach the new database, as a database reset carries them.
TEST_F(database_location_test, damage_past_the_first_page_is_found_and_the_users_rows_carried) {
    struct damage_case {
        const char* name;
        const char* table;  // a page in the middle of its rows is garbled, or its one page
        int rows_after;     // of the user's rows in the new database
        const char* told;
    };
    const std::vector<damage_case> cases = {
        // The user's city lies beyond the damage and is read from the table's other end.
        {"a page of the cities table", "cities", test_support::user_row_count, user_rows_all_carried},
        {"a page of the file cache", "file_system", test_support::user_row_count, user_rows_carried},
        {"the favourite views' page", "favorites", test_support::user_row_count - 1,
         user_rows_partly_carried},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path folder = root_ / "data/Mirovanta";
        const std::string path = (folder / "mirovanta2.db").string();
        fs::create_directories(folder);
        test_support::make_user_database(path);
        const auto pages = test_support::table_pages(path, c.table);
        test_support::garble_page(path,
                                  pages.size() >= 3 ? test_support::middle_leaf(path, c.table) : pages[0]);
        const std::string bytes = test_support::file_bytes(path);

        const located_database found = locate_database();
        ASSERT_TRUE(found) << found.database_problem;
        EXPECT_TRUE(found.database_new);
        const auto kept = kept_aside(folder);
        ASSERT_EQ(kept.size(), 1u) << "the damaged file is kept aside";
        EXPECT_EQ(test_support::file_bytes(kept[0].string()), bytes) << "as it was found";
        EXPECT_EQ(found.database_notice, notice_for(path, kept[0], c.told));
        EXPECT_EQ(waiting_database_notices(), found.database_notice);

        start_on_new_database();
        EXPECT_EQ(user_rows_now(), c.rows_after);
        EXPECT_EQ(count_of("select count(*) from cities where ccode not like 'x%'"), 0)
            << "only the user's own rows are carried";
        EXPECT_FALSE(fs::exists(reset_user_data_path())) << "imported, so no longer waiting";
    }
}

// A journal beside the file is part of it: the check leaves it as it was found, a damaged file goes aside
// with its journal (so the journal is neither rolled into nor left beside the new database), and a sound
// file is rolled back as SQLite does after a crash. The crash happened while the user's favourite view was
// being replaced: what the user had stored before it is what counts.
TEST_F(database_location_test, a_journal_beside_the_file_is_kept_as_it_was_found) {
    struct journal_case {
        const char* name;
        bool damaged;
    };
    for (const journal_case& c : {journal_case{"damaged file", true}, journal_case{"sound file", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path folder = root_ / "data/Mirovanta";
        const std::string path = (folder / "mirovanta2.db").string();
        const std::string before = (root_ / "before.db").string();
        test_support::make_user_database(before);
        test_support::crash_copy(before,
                                 {"delete from favorites", "insert into favorites (name) values ('Crash')",
                                  "update file_system set data = randomblob(1500)"},
                                 path);
        if (c.damaged) test_support::garble_page(path, test_support::middle_leaf(before, "cities"));
        const std::string bytes = test_support::file_bytes(path);
        const std::string journal = test_support::file_bytes(path + "-journal");

        const located_database found = locate_database();
        ASSERT_TRUE(found) << found.database_problem;
        EXPECT_FALSE(fs::exists(path + ".checking")) << "no copy left";
        EXPECT_FALSE(fs::exists(path + "-journal")) << "no journal beside the database in use";
        const auto kept = kept_aside(folder);
        if (c.damaged) {
            ASSERT_EQ(kept.size(), 2u) << "the file and its journal";
            const fs::path file = kept[0].string().ends_with("-journal") ? kept[1] : kept[0];
            EXPECT_EQ(test_support::file_bytes(file.string()), bytes);
            EXPECT_EQ(test_support::file_bytes(file.string() + "-journal"), journal);
            EXPECT_EQ(found.database_notice, notice_for(path, file, user_rows_all_carried));
            start_on_new_database();
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(found.database_notice, "");
            init_database(0);
        }
        EXPECT_EQ(user_rows_now(), test_support::user_row_count);
        EXPECT_EQ(count_of("select count(*) from favorites where name = 'Crash'"), 0)
            << "the unfinished transaction is undone";
    }
}

// A notice waits beside the database until the interactive start that shows it forgets it; notices of
// several runs wait together, oldest first.
TEST_F(database_location_test, notices_wait_until_they_have_been_shown) {
    write_file(root_ / "data/Mirovanta/mirovanta2.db", not_a_database);
    const located_database first = locate_database();
    ASSERT_TRUE(first);
    EXPECT_EQ(waiting_database_notices(), first.database_notice);
    EXPECT_NE(first.database_notice.find(user_rows_unreadable), std::string::npos) << first.database_notice;
    ASSERT_TRUE(locate_database());
    EXPECT_EQ(waiting_database_notices(), first.database_notice) << "a sound file adds nothing";
    db::close_all_connections();
    write_file(root_ / "data/Mirovanta/mirovanta2.db", not_a_database);
    const located_database second = locate_database();
    ASSERT_TRUE(second);
    EXPECT_EQ(waiting_database_notices(), first.database_notice + "\n\n" + second.database_notice);
    forget_database_notices();
    EXPECT_EQ(waiting_database_notices(), "");
}

// A database or folder that can't be written ends the start with the path and the cause; no other place
// stands in for it and nothing is changed.
TEST_F(database_location_test, an_unwritable_database_ends_with_its_path_and_cause) {
    struct unwritable_case {
        const char* name;
        std::function<void(const fs::path& root)> setup;
        const char* named;  // the path the reason names, relative to the tree
        const char* cause;
        bool unprivileged;  // needs permission bits to bind
    };
    const fs::path folder = "data/Mirovanta";
    const fs::path per_user = folder / "mirovanta2.db";
    const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
    const std::vector<unwritable_case> cases = {
        {"read-only file",
         [&](const fs::path& r) {
             make_database(r / per_user);
             fs::permissions(r / per_user, fs::perms::owner_read);
         },
         "data/Mirovanta/mirovanta2.db", "The file can't be written", true},
        {"read-only folder",
         [&](const fs::path& r) {
             make_database(r / per_user);
             fs::permissions(r / folder, read_only);
         },
         "data/Mirovanta/mirovanta2.db", "Its folder can't be written", true},
        {"read-only folder without a database",
         [&](const fs::path& r) {
             fs::create_directories(r / folder);
             fs::permissions(r / folder, read_only);
         },
         "data/Mirovanta/mirovanta2.db", "Its folder can't be written", true},
        {"data folder can't be made",
         [&](const fs::path& r) {
             fs::create_directories(r / "data");
             fs::permissions(r / "data", read_only);
         },
         "data/Mirovanta", "Permission denied", true},
        {"a file is in the way of the folder",
         [&](const fs::path& r) { write_file(r / folder, "in the way"); }, "data/Mirovanta", "File exists",
         false},
        {"no per-user data folder",
         [](const fs::path& r) {
             write_file(r / "blocker", "x");
             setenv("XDG_DATA_HOME", (r / "blocker/data").c_str(), 1);
         },
         "blocker/data", "Not a directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(root_);
        const bool had_database = fs::is_regular_file(root_ / per_user);
        const auto locate = [] {
            const located_database found = locate_database();
            return std::string(found ? "found" : "refused") + "|" + db::database_path() + "|" +
                   found.database_problem;
        };
        const std::string seen =
            c.unprivileged ? test_support::run_unprivileged(root_.string(), locate) : locate();
        EXPECT_EQ(seen.substr(0, seen.find('|')), "refused") << seen;
        EXPECT_NE(seen.find("|unchanged.db|"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\n" + (root_ / c.named).string() + "\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find(c.cause), std::string::npos) << seen;
        std::error_code ec;
        fs::permissions(root_ / folder, fs::perms::owner_all, ec);
        fs::permissions(root_ / "data", fs::perms::owner_all, ec);
        EXPECT_FALSE(fs::exists(root_ / "cwd/mirovanta2.db")) << "no database elsewhere";
        if (had_database) {
            fs::permissions(root_ / per_user, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(kept_value(root_ / per_user), 42);
            EXPECT_TRUE(kept_aside(root_ / folder).empty());
        }
    }
}

TEST_F(database_location_test, new_folder_and_file_are_private) {
    ASSERT_TRUE(locate_database());
    struct stat st {};
    ASSERT_EQ(stat((root_ / "data/Mirovanta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((root_ / "data/Mirovanta/mirovanta2.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another process writing to the user's database is no reason to start on an empty one elsewhere: a lock
// that ends within the busy timeout is waited out; one that outlasts it ends the search with its own message.
TEST_F(database_location_test, a_busy_database_is_waited_for_and_never_replaced) {
    struct busy_case {
        const char* what;
        bool released_soon;
    };
    for (const busy_case& c : {busy_case{"released while the self-test waits", true},
                               busy_case{"held longer than the busy timeout", false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const fs::path first = root_ / "data/Mirovanta/mirovanta2.db";
        make_database(first);
        db::connection other_instance(first.string());
        other_instance.exec("begin immediate");
        other_instance.exec("insert into keep values (7)");
        std::thread release;
        if (c.released_soon)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                other_instance.exec("commit");
            });
        const located_database found = locate_database();
        if (release.joinable()) release.join();
        if (!c.released_soon) other_instance.exec("rollback");
        EXPECT_EQ(found.found, c.released_soon);
        EXPECT_EQ(found.database_in_use, !c.released_soon);
        EXPECT_EQ(db::database_path(), c.released_soon ? first.string() : "unchanged.db");
        EXPECT_FALSE(found.database_new);
        EXPECT_FALSE(fs::exists(root_ / "cwd/mirovanta2.db")) << "no stray database elsewhere";
        EXPECT_EQ(kept_value(first), 42);
    }
    EXPECT_NE(std::string(database_in_use_error).find("in use"), std::string::npos);
}

TEST_F(database_location_test, self_test_reports_to_the_log_only) {
    write_file(root_ / "data/Mirovanta/mirovanta2.db", not_a_database);
    logging_enabled = true;
    log_open((root_ / "log.txt").string());
    testing::internal::CaptureStderr();
    const located_database found = locate_database();
    const std::string errors = testing::internal::GetCapturedStderr();
    log_close();
    logging_enabled = false;
    ASSERT_TRUE(found);
    EXPECT_EQ(errors, "");
    const std::string path = (root_ / "data/Mirovanta/mirovanta2.db").string();
    const auto kept = kept_aside(root_ / "data/Mirovanta");
    ASSERT_EQ(kept.size(), 1u);
    // Each group of the user's rows that could not be read has a line of its own.
    std::string log = read_file(root_ / "log.txt");
    int unread_groups = 0;
    for (std::size_t at; (at = log.find("user rows not read: ")) != std::string::npos; ++unread_groups)
        log.erase(at, log.find('\n', at) + 1 - at);
    EXPECT_EQ(unread_groups, 5);
    EXPECT_EQ(log, "checking database " + path + "\ndatabase check: damaged: file is not a database\n" +
                       "damaged database kept as " + kept[0].string() + "\ntesting database " + path +
                       "\ndb open\ndb passed tests\n" + found.database_notice + "\n");
    EXPECT_FALSE(database_self_test((root_ / "no/such/folder/x.db").string()));
    EXPECT_FALSE(fs::exists(root_ / "no"));
}

TEST_F(database_location_test, init_database_applies_its_flags) {
    struct init_case {
        int flags;
        bool data_kept;
        bool windows_kept;
    };
    const std::vector<init_case> cases = {
        {0, true, true},
        {1, true, true},
        {init_forget_window_positions, true, false},
        {init_delete_database, false, false},
        {3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        ASSERT_TRUE(locate_database());
        init_database(0);
        auto& conn = db::get_connection();
        conn.exec("insert into packages values ('storms', 5.0)");
        conn.exec("insert into window_loc values ('main_window', 1, 2, 3, 4)");
        init_database(c.flags);
        db::statement s(db::get_connection());
        int tables = 0, packages = 0, windows = 0;
        s.prepare("select count(*) from sqlite_master where type = 'table'");
        s.fetch_value(tables);
        s.prepare("select count(*) from packages");
        s.fetch_value(packages);
        s.prepare("select count(*) from window_loc");
        s.fetch_value(windows);
        EXPECT_EQ(tables, 37);
        EXPECT_EQ(packages, c.data_kept ? 1 : 0);
        EXPECT_EQ(windows, c.windows_kept ? 1 : 0);
    }
}

TEST_F(database_location_test, deleting_the_database_waits_for_a_running_transaction) {
    ASSERT_TRUE(locate_database());
    init_database(0);
    std::atomic<bool> in_transaction{false}, committed{false}, reset_done{false};
    std::string error;
    std::thread worker([&] {
        try {
            auto& conn = db::get_connection();
            conn.begin();
            conn.exec("insert into packages values ('storms', 1.0)");
            in_transaction = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reset starts meanwhile
            committed = true;
            conn.commit();
            db::get_connection();  // may still find the old file: the reset is under way
            while (!reset_done)
                std::this_thread::yield();
            db::statement s(db::get_connection());  // the next use after the reset reopens
            s.prepare("select count(*) from packages");
            int n = -1;
            s.fetch_value(n);
            if (n != 0) error = "worker still sees the old file";
        } catch (const db::db_error& e) {
            error = e.what();
        }
        db::close_thread_connection();
    });
    while (!in_transaction)
        std::this_thread::yield();
    init_database(init_delete_database);
    reset_done = true;
    EXPECT_TRUE(committed);  // the file went only after the worker's unit of work had ended
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_FALSE(std::filesystem::exists(db::database_path() + "-journal"));
}

// A damaged user database beside a journal a crash left, as the next start finds it: a page of the city
// list garbled (the user's city lies beyond it). Its bytes, for comparing the kept file.
std::string damaged_user_database(const fs::path& root, const std::string& path) {
    const std::string before = (root / "before.db").string();
    fs::remove(before);
    test_support::make_user_database(before);
    test_support::crash_copy(before, {"update file_system set data = randomblob(1500)"}, path);
    test_support::garble_page(path, test_support::middle_leaf(before, "cities"));
    return test_support::file_bytes(path);
}

// The one kept file, not its journal.
std::vector<fs::path> kept_files(const fs::path& folder) {
    std::vector<fs::path> kept = kept_aside(folder);
    std::erase_if(kept, [](const fs::path& p) { return p.string().ends_with("-journal"); });
    return kept;
}

// What the start after a cut-short one must leave: the damaged file kept as it was found with its journal,
// the user told once where it is, the rows carried, and nothing left to finish. Empty when all holds.
std::string finished_set_aside(const fs::path& folder, const std::string& bytes, bool journal) {
    const std::string path = (folder / database_file_name).string();
    std::ostringstream wrong;
    const located_database found = locate_database();
    if (!found) return "the next start failed: " + found.database_problem;
    const auto kept = kept_files(folder);
    if (kept.size() != 1) return std::to_string(kept.size()) + " files kept aside";
    if (test_support::file_bytes(kept[0].string()) != bytes) wrong << "the kept file changed; ";
    if (journal && !fs::exists(kept[0].string() + "-journal")) wrong << "the journal was not kept with it; ";
    const std::string notice = notice_for(path, kept[0], user_rows_all_carried);
    if (waiting_database_notices() != notice)
        wrong << "waiting notices: [" << waiting_database_notices() << "]; ";
    start_on_new_database();
    if (user_rows_now() != test_support::user_row_count) wrong << user_rows_now() << " user rows; ";
    if (fs::exists(folder / set_aside_record_name)) wrong << "the record is left; ";
    if (fs::exists(reset_user_data_path())) wrong << "the rows still wait; ";
    db::close_all_connections();
    const located_database again = locate_database();
    if (!again || again.database_notice != "" || waiting_database_notices() != notice)
        wrong << "a later start does it again: [" << again.database_notice << "]; ";
    return wrong.str();
}

// A start killed at any step of the set-aside leaves the user's data and the notice to the next start,
// which finishes the job once.
TEST_F(database_location_test, a_set_aside_killed_at_any_step_is_finished_by_the_next_start) {
    for (const char* step : {"record", "rename", "new database", "rows", "rows told", "notice", "forget"}) {
        SCOPED_TRACE(step);
        TearDown();
        SetUp();
        const fs::path folder = root_ / "data/Mirovanta";
        const std::string bytes = damaged_user_database(root_, (folder / database_file_name).string());
        const std::string killed = test_support::run_in_child([] { return std::string(); },
                                                              [step] {
                                                                  on_set_aside_step([step](const char* now) {
                                                                      if (std::string(now) == step)
                                                                          std::raise(SIGKILL);
                                                                  });
                                                                  locate_database();
                                                                  return std::string("not killed");
                                                              });
        ASSERT_EQ(killed, "") << "the step is never reached";
        EXPECT_EQ(finished_set_aside(folder, bytes, true), "");
    }
}

// The data folder holds no more than the damaged file and a little: the start that finds it says the folder
// is full, and the first start after room is made tells the user where the file is kept and carries the rows.
TEST_F(database_location_test, a_full_disk_during_the_set_aside_leaves_it_to_a_later_start) {
    if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs mount needs root here";
    const fs::path folder = root_ / "data/Mirovanta";
    for (const std::size_t room :
         {std::size_t{0}, std::size_t{4096}, std::size_t{8192}, std::size_t{12288}, std::size_t{20480}}) {
        SCOPED_TRACE(room);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string original = (root_ / "original.db").string();
        fs::remove(original);
        test_support::make_user_database(original);
        test_support::garble_page(original, test_support::middle_leaf(original, "cities"));
        const std::string bytes = test_support::file_bytes(original);
        const auto mount_small_disk = [&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", folder.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
                return std::string("can't mount: ") + std::strerror(errno);
            return std::string();
        };
        const std::string seen = test_support::run_in_child(mount_small_disk, [&] {
            fs::copy_file(original, folder / database_file_name);
            // Filled up, and then as much room made as the case leaves.
            const fs::path filler = root_ / "data/Mirovanta/filler";
            {
                std::ofstream out(filler, std::ios::binary);
                const std::string block(4096, 'f');
                while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
                }
            }
            fs::resize_file(filler, fs::file_size(filler) > room ? fs::file_size(filler) - room : 0);
            const located_database full = locate_database();
            if (full) return std::string("the full folder was not met");
            if (full.database_problem != no_room_text(folder.string()))
                return "not told the folder is full: " + full.database_problem;
            const bool recorded = fs::exists(folder / set_aside_record_name);
            db::close_all_connections();
            fs::remove(filler);
            return std::string(recorded ? "recorded|" : "|") + finished_set_aside(folder, bytes, false);
        });
        if (seen.rfind("can't mount", 0) == 0) GTEST_SKIP() << seen;
        EXPECT_EQ(seen, room == 0 ? "|" : "recorded|")
            << "the set-aside was recorded when there was room for it";
    }
}

// Rows of a reset that was cut short wait beside a database found damaged: they are newer than the damaged
// file's and are the ones imported.
TEST_F(database_location_test, rows_waiting_from_a_reset_outlive_a_damaged_database) {
    const fs::path folder = root_ / "data/Mirovanta";
    const std::string path = (folder / database_file_name).string();
    damaged_user_database(root_, path);
    const std::string newer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n"
        "<favorite name=\"Newer\" phi=\"0.1\" theta=\"0.2\" focalLen=\"30\" rotation=\"0\"/>\n"
        "</user_settings>\n";
    write_file(folder / "reset_user_data.xml", newer);
    const located_database found = locate_database();
    ASSERT_TRUE(found) << found.database_problem;
    EXPECT_NE(found.database_notice.find(user_rows_not_carried), std::string::npos) << found.database_notice;
    EXPECT_EQ(read_file(reset_user_data_path()), newer);
    start_on_new_database();
    EXPECT_EQ(count_of("select count(*) from favorites where name = 'Newer'"), 1);
    EXPECT_EQ(count_of("select count(*) from favorites where name = 'Home'"), 0);
}

// A leaf of the user's cities copied over the next one: the scan meets the same rows twice. Each city is
// carried once and the import takes them all.
TEST_F(database_location_test, rows_met_twice_in_a_damaged_file_are_carried_once) {
    const fs::path folder = root_ / "data/Mirovanta";
    const std::string path = (folder / database_file_name).string();
    fs::create_directories(folder);
    test_support::make_user_database(path);
    {
        db::connection c(path);
        c.exec(
            "with recursive n(i) as (select 2 union all select i + 1 from n where i < 400) "
            "insert into cities (ccode, country, latitude, longitude, name, state, zoneid) "
            "select printf('x%04d', i), 'AT', 1, 2, 'Own City Number ' || i, '', 1 from n");
    }
    const auto leaves = test_support::table_pages(path, "cities");
    ASSERT_GE(leaves.size(), 4u);
    test_support::copy_page(path, leaves[leaves.size() - 3], leaves[leaves.size() - 2]);
    const located_database found = locate_database();
    ASSERT_TRUE(found) << found.database_problem;
    EXPECT_EQ(kept_files(folder).size(), 1u);
    start_on_new_database();
    EXPECT_FALSE(fs::exists(reset_user_data_path())) << "the import failed";
    const int own = count_of("select count(*) from cities where ccode like 'x%'");
    EXPECT_GT(own, 200) << "the cities beyond the copied page are carried too";
    EXPECT_EQ(count_of("select count(distinct ccode) from cities where ccode like 'x%'"), own);
}

// Whatever lies at the notices' name, the start reads no more than their end, never waits, and never fails.
TEST_F(database_location_test, waiting_notices_are_read_safely_and_bounded) {
    const fs::path folder = root_ / "data/Mirovanta";
    ASSERT_TRUE(locate_database());
    const fs::path notices = folder / "database_notices.txt";
    std::string many;
    for (int i = 1; i <= 200000; ++i)
        many +=
            (i > 1 ? "\n\n" : "") + std::string("Notice number ") + std::to_string(i) + std::string(280, '.');
    struct notices_case {
        const char* name;
        std::function<void()> make;
        std::string shown;
    };
    std::string latest;
    for (int i = 200000 - notices_shown + 1; i <= 200000; ++i)
        latest += (latest.empty() ? "" : "\n\n") + std::string("Notice number ") + std::to_string(i) +
                  std::string(280, '.');
    const std::vector<notices_case> cases = {
        {"a folder", [&] { fs::create_directories(notices); }, ""},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(notices.c_str(), 0600), 0); }, ""},
        {"a link to a pipe",
         [&] {
             ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
             fs::create_symlink(root_ / "pipe", notices);
         },
         ""},
        {"not UTF-8", [&] { write_file(notices, "kept in /home/caf\xE9/x\n\nsecond \xC3"); },
         "kept in /home/caf\xEF\xBF\xBD/x\n\nsecond \xEF\xBF\xBD"},
        {"60 MB of notices", [&] { write_file(notices, many); },
         (boost::format(earlier_notices_left_out) % notices_shown).str() + latest},
        {"a few", [&] { write_file(notices, "one\n\ntwo"); }, "one\n\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(notices);
        fs::remove_all(root_ / "pipe");
        c.make();
        EXPECT_EQ(waiting_database_notices(), c.shown);
    }
    // A damaged file met while a folder blocks the notices' name is still told, at this start and the next.
    fs::remove_all(notices);
    fs::remove_all(root_ / "pipe");
    fs::create_directories(notices);
    db::close_all_connections();
    write_file(folder / database_file_name, not_a_database);
    const located_database found = locate_database();
    ASSERT_TRUE(found) << found.database_problem;
    EXPECT_NE(found.database_notice.find("is damaged"), std::string::npos);
    fs::remove_all(notices);
    db::close_all_connections();
    const located_database next = locate_database();
    EXPECT_EQ(next.database_notice, found.database_notice);
    EXPECT_EQ(waiting_database_notices(), found.database_notice);
    EXPECT_FALSE(fs::exists(folder / set_aside_record_name));
}

}  // namespace
