/*
 * Tests the folder lookups and the tick clock against a temporary tree. Each fixture test points
 * HOME and XDG_CONFIG_HOME into the tree and unsets the desktop and data variables, so only what a
 * test sets is seen.
 */
#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include "platform/os/ticks.h"
#include "platform/tests/temp_tree.h"

namespace {

class folders_test : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("HOME", tree_.make_folder("home"));
        env_.set("XDG_CONFIG_HOME", tree_.make_folder("config"));
        env_.set("XDG_DESKTOP_DIR", std::nullopt);
        env_.set("XDG_DATA_HOME", std::nullopt);
    }
    test_support::temp_tree tree_;
    test_support::scoped_env env_;
};

TEST_F(folders_test, no_common_data_folder) {
    EXPECT_FALSE(os::common_data_folder().has_value());
}

TEST_F(folders_test, user_data_folder_defaults_under_home_and_is_private) {
    auto folder = os::user_data_folder();
    ASSERT_TRUE(folder);
    // SetUp made home; user_data_folder makes .local and share under it.
    EXPECT_EQ(*folder, tree_.path("home/.local/share"));
    EXPECT_EQ(test_support::mode_of(*folder), 0700u);
}

TEST_F(folders_test, user_data_folder_absent_when_it_cannot_be_made) {
    // A plain file named blocker stops the creation. mkdir on blocker gives EEXIST, but
    // blocker/data cannot be made under a file.
    tree_.make_file("blocker");
    env_.set("XDG_DATA_HOME", tree_.path("blocker/data"));
    EXPECT_FALSE(os::user_data_folder().has_value());
}

TEST_F(folders_test, desktop_folder_order) {
    // Nothing configured and no Desktop folder: the home folder.
    EXPECT_EQ(os::desktop_folder(), tree_.path("home"));
    tree_.make_folder("home/Desktop");
    EXPECT_EQ(os::desktop_folder(), tree_.path("home/Desktop"));
    // The user-dirs value outranks ~/Desktop. Schreibtisch is never created, because that source
    // is not checked for existence.
    tree_.make_file("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(os::desktop_folder(), tree_.path("home/Schreibtisch"));
    env_.set("XDG_DESKTOP_DIR", tree_.path("elsewhere"));
    EXPECT_EQ(os::desktop_folder(), tree_.path("elsewhere"));
    // A relative value is ignored, so user-dirs decides again.
    env_.set("XDG_DESKTOP_DIR", "relative/ignored");
    EXPECT_EQ(os::desktop_folder(), tree_.path("home/Schreibtisch"));
}

TEST_F(folders_test, config_folder_defaults_under_home) {
    EXPECT_EQ(os::config_folder().value_or(""), tree_.path("config"));
    env_.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(os::config_folder().value_or(""), tree_.path("home/.config"));
}

TEST(join_path, single_separator) {
    EXPECT_EQ(os::join_path("/a", "b"), "/a/b");
    EXPECT_EQ(os::join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(os::join_path("", "b"), "b");
}

TEST(ticks, never_go_backwards) {
    auto first = tick_count();
    // Back-to-back calls may return the same tick, so only their order is checked.
    auto second = tick_count();
    EXPECT_GE(second, first);
    EXPECT_EQ(ticks_per_second, 60);
}

}  // namespace
