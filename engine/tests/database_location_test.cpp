// Choosing the database place in a temporary tree: per-user folder, current directory, unusable places,
// the first-run flag, the self-test, and preparing the file at start-up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/database_location.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "foundation/tests/kept_values.h"
#include "platform/tests/temp_tree.h"
#include "store/schema.h"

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
        database_new = false;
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
    // Root writes through any mode bits, so there a plain file stands where the folder would be made.
    void make_folder_unusable(const fs::path& parent, const fs::path& child) {
        if (geteuid() == 0) {
            write_file(parent / child, "in the way");
        } else {
            fs::create_directories(parent);
            fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    const std::string previous_database_ = db::database_path();
    kept_values found_{database_new, database_in_use};
    fs::path root_;
    fs::path old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(database_location_test, chain_picks_the_first_usable_place) {
    struct place_case {
        const char* name;
        std::function<void(const fs::path& root)> setup;
        const char* chosen;  // relative to the tree
        bool is_new;
    };
    const fs::path per_user = "data/Mirovanta/mirovanta2.db";
    const std::vector<place_case> cases = {
        {"fresh per-user folder", [](const fs::path&) {}, "data/Mirovanta/mirovanta2.db", true},
        {"existing database", [&](const fs::path& r) { make_database(r / per_user); },
         "data/Mirovanta/mirovanta2.db", false},
        {"leftover self-test table",
         [&](const fs::path& r) { make_database(r / per_user, "create table test_table (id integer)"); },
         "data/Mirovanta/mirovanta2.db", false},
        {"per-user file unusable", [&](const fs::path& r) { write_file(r / per_user, not_a_database); },
         "cwd/mirovanta2.db", true},
        {"per-user file unusable, database in current directory",
         [&](const fs::path& r) {
             write_file(r / per_user, not_a_database);
             make_database(r / "cwd/mirovanta2.db");
         },
         "cwd/mirovanta2.db", false},
        {"Mirovanta folder cannot be made",
         [&](const fs::path& r) { make_folder_unusable(r / "data", "Mirovanta"); }, "cwd/mirovanta2.db",
         true},
        {"no per-user data folder",
         [](const fs::path& r) {
             write_file(r / "blocker", "x");
             setenv("XDG_DATA_HOME", (r / "blocker/data").c_str(), 1);
             setenv("HOME", (r / "blocker").c_str(), 1);
         },
         "cwd/Mirovanta/mirovanta2.db", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(root_);
        const bool unusable_file =
            fs::is_regular_file(root_ / per_user) && read_file(root_ / per_user) == not_a_database;
        database_new = !c.is_new;
        ASSERT_TRUE(locate_database());
        EXPECT_EQ(db::database_path(), (root_ / c.chosen).string());
        EXPECT_EQ(database_new, c.is_new);
        if (!c.is_new) {
            EXPECT_EQ(kept_value(root_ / c.chosen), 42);
        }
        db::connection check(db::database_path());
        EXPECT_FALSE(check.table_exists("test_table"));
        if (unusable_file) {
            EXPECT_EQ(read_file(root_ / per_user), not_a_database);  // left as it was
        }
    }
}

// Mode bits alone, with nothing in the way, must send the database on to the next place.
TEST_F(database_location_test, a_folder_without_write_permission_is_passed_over) {
    fs::create_directories(root_ / "data");
    fs::permissions(root_ / "data", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string chosen = test_support::run_unprivileged(root_.string(), [] {
        const bool found = locate_database();
        return (found ? db::database_path() : std::string("none")) + (database_new ? " new" : " old");
    });
    EXPECT_EQ(chosen, (root_ / "cwd/mirovanta2.db").string() + " new");
    EXPECT_FALSE(fs::exists(root_ / "data/Mirovanta"));
}

TEST_F(database_location_test, new_folder_and_file_are_private) {
    ASSERT_TRUE(locate_database());
    struct stat st {};
    ASSERT_EQ(stat((root_ / "data/Mirovanta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((root_ / "data/Mirovanta/mirovanta2.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(database_location_test, no_usable_place_fails_and_touches_nothing) {
    write_file(root_ / "data/Mirovanta/mirovanta2.db", not_a_database);
    write_file(root_ / "cwd/mirovanta2.db", not_a_database);
    EXPECT_FALSE(locate_database());
    EXPECT_EQ(db::database_path(), "unchanged.db");
    EXPECT_EQ(read_file(root_ / "data/Mirovanta/mirovanta2.db"), not_a_database);
    EXPECT_EQ(read_file(root_ / "cwd/mirovanta2.db"), not_a_database);
    EXPECT_STREQ(database_location_error, "Can't create mirovanta database.\nUser doesn't have permissions.");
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
        const bool found = locate_database();
        if (release.joinable()) release.join();
        if (!c.released_soon) other_instance.exec("rollback");
        EXPECT_EQ(found, c.released_soon);
        EXPECT_EQ(database_in_use, !c.released_soon);
        EXPECT_EQ(db::database_path(), c.released_soon ? first.string() : "unchanged.db");
        EXPECT_FALSE(database_new);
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
    const bool found = locate_database();
    const std::string errors = testing::internal::GetCapturedStderr();
    log_close();
    logging_enabled = false;
    ASSERT_TRUE(found);
    EXPECT_EQ(errors, "");
    const std::string first = (root_ / "data/Mirovanta/mirovanta2.db").string();
    const std::string second = (root_ / "cwd/mirovanta2.db").string();
    EXPECT_EQ(read_file(root_ / "log.txt"), "testing database " + first + "\ndb open\n" +
                                                "drop table if exists test_tablefile is not a database\n" +
                                                "testing database " + second +
                                                "\ndb open\ndb passed tests\n");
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

}  // namespace
