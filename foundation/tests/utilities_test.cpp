/*
 * Checks the helpers that choose where data files live. Each case points XDG_DATA_HOME at a place
 * inside a temporary tree, may block a folder with a plain file, calls app_data_path or
 * user_data_path, and compares the answer with a path in the tree. The expected answers follow a
 * chain. First comes the data home, made if missing. If the variable is unset or relative,
 * home/.local/share is used. After that comes the current directory with the sub-folder, then the
 * current directory alone. Further cases cover the modes of made folders, the plain file helpers,
 * and the registry value read by app_folder_file.
 */
#include "foundation/utilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/registry.h"
#include "platform/tests/temp_tree.h"

namespace {

using test_support::mode_of;

// Every case runs with HOME, XDG_DATA_HOME and the current directory inside one temporary tree.
class data_path_test : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_.make_folder("home");
        tree_.make_folder("cwd");
        tree_.make_folder("data");
        // plainfile is a regular file, so a data home set beneath it can never be created; the
        // fallback rows below depend on this.
        tree_.make_file("plainfile");
        env_.set("HOME", tree_.path("home"));
        env_.set("XDG_DATA_HOME", tree_.path("data"));
        // The working directory is switched only after the cwd folder exists, which is why the
        // scoped object sits in an optional and is emplaced last.
        cwd_.emplace(tree_.path("cwd"));
    }
    test_support::temp_tree tree_;
    test_support::scoped_env env_;
    std::optional<test_support::scoped_cwd> cwd_;
};

struct app_case {
    const char* name;
    const char* data_home;  // relative to the tree; "-" leaves it unset, "rel" sets a relative value
    const char* blocker;    // a plain file made in the tree before the call, or ""
    // Sub-folder passed to app_data_path; an empty name puts the file directly in the data home.
    const char* folder;
    // With false, a missing sub-folder is not made and the file goes in the data home itself, as
    // the third row shows.
    bool create;
    const char* expected;  // relative to the tree
};

TEST_F(data_path_test, app_data_path_follows_the_folder_chain) {
    // A data home under plainfile cannot be made, so the file moves under cwd with its sub-folder.
    // A file named like the sub-folder blocks only that level, so the file lands in cwd without
    // it.
    const app_case cases[] = {
        {"existing data folder", "data", "", "Mirovanta", true, "data/Mirovanta/mirovanta2.db"},
        {"empty folder name", "data", "", "", true, "data/mirovanta2.db"},
        {"missing folder without create", "data", "", "Mirovanta", false, "data/mirovanta2.db"},
        {"data home made when missing", "new/deep/data", "", "Mirovanta", true,
         "new/deep/data/Mirovanta/mirovanta2.db"},
        {"data home unset uses home", "-", "", "Mirovanta", true,
         "home/.local/share/Mirovanta/mirovanta2.db"},
        {"relative data home ignored", "rel", "", "Mirovanta", true,
         "home/.local/share/Mirovanta/mirovanta2.db"},
        {"data home cannot be made", "plainfile/data", "", "Mirovanta", true, "cwd/Mirovanta/mirovanta2.db"},
        {"sub-folder blocked by a file", "data", "data/Mirovanta", "Mirovanta", true, "cwd/mirovanta2.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dh = c.data_home;
        // Each row sets the variable afresh: nullopt unsets it, and "relative/data" is a relative
        // value that the helper passes over for home/.local/share.
        env_.set("XDG_DATA_HOME", dh == "-"     ? std::nullopt
                                  : dh == "rel" ? std::optional<std::string>("relative/data")
                                                : std::optional<std::string>(tree_.path(dh)));
        // Made before the call so the helper finds a file where it wants a folder, and removed
        // after so later rows are unaffected.
        if (*c.blocker) tree_.make_file(c.blocker);
        EXPECT_EQ(app_data_path(c.folder, "mirovanta2.db", c.create), tree_.path(c.expected));
        if (*c.blocker) std::filesystem::remove(tree_.path(c.blocker));
        // Sub-folders made by one row are removed so the next row sees them missing again.
        std::filesystem::remove_all(tree_.path("data/Mirovanta"));
        std::filesystem::remove_all(tree_.path("cwd/Mirovanta"));
    }
}

TEST_F(data_path_test, created_folders_are_private) {
    env_.set("XDG_DATA_HOME", tree_.path("fresh/data"));
    EXPECT_EQ(app_data_path("Mirovanta", "f", true), tree_.path("fresh/data/Mirovanta/f"));
    // Every level the call creates must be owner-only, not just the last one.
    EXPECT_EQ(mode_of(tree_.path("fresh/data")), 0700u);
    EXPECT_EQ(mode_of(tree_.path("fresh/data/Mirovanta")), 0700u);
}

struct user_case {
    const char* name;
    const char* data_home;
    const char* blocker;
    const char* expected;
};

TEST_F(data_path_test, user_data_path_falls_back_to_the_current_directory) {
    const user_case cases[] = {
        {"writable data folder", "data", "", "data/Mirovanta/settings.xml"},
        {"data home cannot be made", "plainfile/data", "", "cwd/Mirovanta/settings.xml"},
        {"sub-folder blocked by a file", "data", "data/Mirovanta", "cwd/settings.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env_.set("XDG_DATA_HOME", tree_.path(c.data_home));
        if (*c.blocker) tree_.make_file(c.blocker);
        EXPECT_EQ(user_data_path("settings.xml"), tree_.path(c.expected));
        if (*c.blocker) std::filesystem::remove(tree_.path(c.blocker));
        std::filesystem::remove_all(tree_.path("data/Mirovanta"));
        std::filesystem::remove_all(tree_.path("cwd/Mirovanta"));
    }
}

TEST_F(data_path_test, unwritable_folders_fall_back) {
    ::chmod(tree_.path("data").c_str(), 0500);
    const std::string fallback = tree_.path("cwd/f");
    // Both helpers run inside run_unprivileged and their answers come back joined by a newline, so
    // one comparison checks both.
    const std::string seen = test_support::run_unprivileged(
        tree_.path(), [] { return app_data_path("Mirovanta", "f", true) + "\n" + user_data_path("f"); });
    EXPECT_EQ(seen, fallback + "\n" + fallback);
    // Falling back must not leave a half-made sub-folder in the data home.
    EXPECT_FALSE(std::filesystem::exists(tree_.path("data/Mirovanta")));
}

TEST_F(data_path_test, existing_folder_is_used_as_is) {
    tree_.make_folder("data/Mirovanta");
    // An existing sub-folder is used as found, and with create false app_data_path still picks it.
    EXPECT_EQ(user_data_path("a.db"), tree_.path("data/Mirovanta/a.db"));
    EXPECT_EQ(app_data_path("Mirovanta", "a.db", false), tree_.path("data/Mirovanta/a.db"));
}

TEST(file_helpers, create_test_and_delete) {
    test_support::temp_tree tree;
    std::string folder = tree.path("made");
    EXPECT_FALSE(file_exists(folder));
    EXPECT_TRUE(create_folder(folder));
    EXPECT_TRUE(file_exists(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
    // A second create of the same folder returns false, as does one whose parent is missing,
    // because only one level is made.
    EXPECT_FALSE(create_folder(folder));
    EXPECT_FALSE(create_folder(tree.path("no/such/parent")));
    EXPECT_FALSE(file_exists(""));

    std::string file = tree.make_file("made/a.txt");
    EXPECT_TRUE(file_exists(file));
    EXPECT_TRUE(delete_file(file));
    EXPECT_FALSE(file_exists(file));
    EXPECT_TRUE(delete_file(file));  // failure is ignored by design
}

}  // namespace

namespace {

// With no registry value, the file is placed in a folder that must exist. After app_path is
// written, app_folder_file joins that value with the name.
TEST(app_folder_file, registry_value_then_program_folder) {
    test_support::temp_tree tree;
    test_support::scoped_env env;
    env.set("XDG_CONFIG_HOME", tree.path("config"));
    std::string fallback = app_folder_file("earthdata.tar");
    // Only the file name and the folder's existence are checked, not where the fallback folder is.
    EXPECT_EQ(fallback.substr(fallback.rfind('/')), "/earthdata.tar");
    EXPECT_TRUE(file_exists(fallback.substr(0, fallback.rfind('/'))));

    registry_key key(registry_root::local_machine);
    ASSERT_TRUE(key.open("Software\\CorvaneSoftware\\Mirovanta", registry_access::write));
    ASSERT_TRUE(key.write_string("app_path", "/opt/mirovanta"));
    EXPECT_EQ(app_folder_file("earthdata.tar"), "/opt/mirovanta/earthdata.tar");
}

}  // namespace
