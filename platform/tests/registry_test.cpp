/*
 * Tests registry_key, which keeps keys and values in an INI file below the folder named by
 * XDG_CONFIG_HOME. Each test points that variable into a fresh temporary tree. The tests cover a
 * missing key and the neutral values it reads, writing and reading back, the file's permissions,
 * and case-insensitive names. They also check names that would break the file format, number
 * parsing from hand-edited text, and failure when the folder cannot be made.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/tests/temp_tree.h"

namespace {

class registry_test : public ::testing::Test {
  protected:
    // Every key file each test creates lands inside its own temporary tree.
    void SetUp() override { env_.set("XDG_CONFIG_HOME", tree_.path("config")); }
    std::string file_text() const {
        // Reads the raw file so a test can compare it byte for byte before and after refused
        // writes.
        std::ifstream in(tree_.path("config/Corvane/registry.ini"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    test_support::temp_tree tree_;
    test_support::scoped_env env_;
};

TEST_F(registry_test, missing_key_does_not_open_and_reads_neutral_values) {
    // Opening with no access given does not create the key, so reads give 0 and "" and writes
    // fail.
    registry_key key(registry_root::local_machine);
    EXPECT_FALSE(key.open("Software\\CorvaneSoftware\\Mirovanta"));
    EXPECT_EQ(key.read_dword("anything"), 0u);
    EXPECT_EQ(key.read_string("app_path"), "");
    EXPECT_FALSE(key.write_string("app_path", "/opt"));
}

TEST_F(registry_test, written_values_read_back_in_a_private_file) {
    {
        registry_key key(registry_root::local_machine);
        // Opening for write creates the missing key.
        ASSERT_TRUE(key.open("Software\\CorvaneSoftware\\Mirovanta", registry_access::write));
        EXPECT_TRUE(key.write_string("app_path", "/opt/mirovanta"));
        EXPECT_TRUE(key.write_dword("ProxyEnable", 1));
        EXPECT_TRUE(key.write_string("", "default value"));
        // A newline and a backslash must survive the round trip, as the read at the end checks.
        EXPECT_TRUE(key.write_string("multi", "line one\nline\\two"));
        EXPECT_TRUE(key.write_string("app_path", "/opt/other"));  // replaced, not duplicated
    }
    // Only the owner may use the folder (0700) and the file (0600).
    EXPECT_EQ(test_support::mode_of(tree_.path("config/Corvane")), 0700u);
    EXPECT_EQ(test_support::mode_of(tree_.path("config/Corvane/registry.ini")), 0600u);

    registry_key key(registry_root::local_machine);
    // Opened again with no access given, the key is read-only.
    ASSERT_TRUE(key.open("software\\corvanesoftware\\mirovanta"));  // key names ignore case
    EXPECT_EQ(key.read_string("app_path"), "/opt/other");
    EXPECT_EQ(key.read_string("APP_PATH"), "/opt/other");
    EXPECT_EQ(key.read_dword("ProxyEnable"), 1u);
    EXPECT_EQ(key.read_string(""), "default value");
    EXPECT_EQ(key.read_string("multi"), "line one\nline\\two");
    EXPECT_EQ(key.read_dword("app_path"), 0u);        // not a number
    EXPECT_FALSE(key.write_string("app_path", "x"));  // opened for reading only

    // Another root is another key.
    registry_key user(registry_root::current_user);
    EXPECT_FALSE(user.open("Software\\CorvaneSoftware\\Mirovanta"));
    key.close();
    EXPECT_EQ(key.read_string("app_path"), "");
}

TEST_F(registry_test, values_that_cannot_be_stored_are_refused_and_nothing_is_lost) {
    registry_key key(registry_root::current_user);
    ASSERT_TRUE(key.open("Software\\Corvane", registry_access::write));
    ASSERT_TRUE(key.write_dword("kept", 7));
    std::string before = file_text();
    // An '=', a line break or a bracketed name would break the line format, so each is refused and
    // the file stays as it was.
    EXPECT_FALSE(key.write_string("a=b", "v"));
    EXPECT_FALSE(key.write_string("line\nbreak", "v"));
    EXPECT_FALSE(key.write_string("[section]", "v"));
    // Names that would read back as a comment, or as the default value.
    for (const char* name : {";note", "#note", "@"}) {
        EXPECT_FALSE(key.write_string(name, "v")) << name;
        EXPECT_FALSE(key.write_dword(name, 1)) << name;
    }
    EXPECT_EQ(file_text(), before);
    EXPECT_EQ(key.read_dword("kept"), 7u);
    // The marks count only at the start of a name; inside one they are accepted.
    ASSERT_TRUE(key.write_string("a;b#c@", "inner marks are fine"));
    EXPECT_EQ(key.read_string("a;b#c@"), "inner marks are fine");
    EXPECT_FALSE(key.open("bad]key", registry_access::write));
    EXPECT_FALSE(key.open("", registry_access::write));
}

TEST_F(registry_test, dword_text_forms) {
    std::filesystem::create_directories(tree_.path("config/Corvane"));
    // A hand-written file with a comment line and a section for the current-user root.
    std::ofstream(tree_.path("config/Corvane/registry.ini"))
        << "; "
           "hand-edited\n[HKEY_CURRENT_USER\\k]\nhex=0x10\nneg=-1\nbig=4294967296\nmax=4294967295\nempty=\n";
    registry_key key(registry_root::current_user);
    ASSERT_TRUE(key.open("k"));
    struct {
        const char* name;
        std::uint32_t expected;
    } cases[] = {{"hex", 16}, {"neg", 0}, {"big", 0}, {"max", 4294967295u}, {"empty", 0}, {"missing", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(key.read_dword(c.name), c.expected) << c.name;
}

TEST_F(registry_test, unwritable_folder_fails_cleanly) {
    // A plain file where the folder should be, so the folder cannot be made: the key still opens
    // for write, but the write fails.
    tree_.make_file("config");  // a plain file where the folder should be
    registry_key key(registry_root::current_user);
    ASSERT_TRUE(key.open("k", registry_access::write));
    EXPECT_FALSE(key.write_dword("v", 1));
}

}  // namespace
