// A test's database stays its own: made in a private folder, switched whole, and gone with every trace when
// the test ends, so the next test never meets it.
#include "test_support/temp_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/db/database.h"

namespace {

// An unset variable gives nullopt rather than "", so the test can compare the value before and
// after and tell unset from empty.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Asks through the current thread's connection, so the answer depends on whichever file the
// database path names at that moment.
bool has_table(const std::string& name) {
    db::statement s(db::get_connection());
    s.prepare("select count(*) from sqlite_master where type = 'table' and name = '" + name + "'");
    int n = 0;
    s.fetch_value(n);
    return n == 1;
}

TEST(temp_database, a_private_folder_for_the_test_then_everything_as_it_was) {
    // An outer path is set first, so the test can check that temp_database restores that path
    // rather than leaving its own.
    test_support::scoped_database_path outer("outer.db");
    const std::optional<std::string> cache_before = env("XDG_CACHE_HOME");
    std::string folder;
    {
        test_support::temp_database database("own.db");
        folder = database.folder();
        // 0700: only the owner may read, write or enter the folder.
        EXPECT_EQ(test_support::mode_of(folder), 0700u);
        EXPECT_EQ(database.file(), folder + "/own.db");
        EXPECT_EQ(db::database_path(), database.file());
        database.keep_cache_inside();
        EXPECT_EQ(env("XDG_CACHE_HOME"), folder + "/cache");
        db::get_connection().exec("create table t (n integer)");
        EXPECT_TRUE(std::filesystem::exists(database.file()));
        // While the thread's connection is open there is exactly one handle; the folder's removal
        // below relies on that connection being closed.
        EXPECT_EQ(test_support::open_handles_to(database.file()), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder goes with the database";
    EXPECT_EQ(db::database_path(), "outer.db");
    EXPECT_EQ(env("XDG_CACHE_HOME"), cache_before);
}

TEST(temp_database, a_switch_reopens_this_threads_connection_on_the_other_file) {
    test_support::temp_database database;
    db::get_connection().exec("create table first_only (n integer)");
    ASSERT_TRUE(has_table("first_only"));
    // The switch closes this thread's connection, so the next get_connection opens second.db,
    // where the table does not exist.
    database.switch_to("second.db");
    EXPECT_EQ(db::database_path(), database.path("second.db"));
    EXPECT_FALSE(has_table("first_only")) << "a connection kept from the first file still answers";
    // Switching back reopens the first file, where the table created earlier is still present.
    database.switch_to("test.db");
    EXPECT_TRUE(has_table("first_only"));
}

}  // namespace
