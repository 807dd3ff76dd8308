// The port of the sample server that scripts/run starts reaches the program through the registry file: the
// program's default addresses are then those of that server, and whatever else the file holds stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/registry.h"
#include "platform/tests/temp_tree.h"
#include "store/links.h"

namespace {

const std::string source_dir = MIROVANTA_SOURCE_DIR;

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class sample_port_test : public ::testing::Test {
  protected:
    void SetUp() override { env_.set("XDG_CONFIG_HOME", tree_.path("config")); }
    // The script's exit status.
    int point_at(const std::string& port) const {
        const std::string command =
            "'" + source_dir + "/scripts/use-sample-server' '" + port + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file() const { return tree_.path("config/Corvane/registry.ini"); }
    test_support::temp_tree tree_;
    test_support::scoped_env env_;
};

TEST_F(sample_port_test, the_port_becomes_the_programs_server_and_picture_address) {
    // A fresh home, then one that has an address from an earlier run and other values of its own.
    ASSERT_EQ(point_at("45123"), 0);
    EXPECT_EQ(default_server_base(), "http://127.0.0.1:45123/");
    EXPECT_EQ(default_image_prefix(), "http://127.0.0.1:45123/media/images/");

    {
        registry_key key(registry_root::current_user);
        ASSERT_TRUE(key.open("Software\\Corvane\\Mirovanta", registry_access::write));
        ASSERT_TRUE(key.write_dword("agreement", 1));
        registry_key other(registry_root::local_machine);
        ASSERT_TRUE(other.open("Software\\CorvaneSoftware\\Mirovanta", registry_access::write));
        ASSERT_TRUE(other.write_string("app_path", "/opt/mirovanta"));
    }
    ASSERT_EQ(point_at("8700"), 0);
    EXPECT_EQ(default_server_base(), "http://127.0.0.1:8700/");
    EXPECT_EQ(default_image_prefix(), "http://127.0.0.1:8700/media/images/");
    registry_key key(registry_root::current_user);
    ASSERT_TRUE(key.open("Software\\Corvane\\Mirovanta"));
    EXPECT_EQ(key.read_dword("agreement"), 1u);
    registry_key other(registry_root::local_machine);
    ASSERT_TRUE(other.open("Software\\CorvaneSoftware\\Mirovanta"));
    EXPECT_EQ(other.read_string("app_path"), "/opt/mirovanta");
    const std::string text = text_of(file());
    EXPECT_EQ(text.find("45123"), std::string::npos) << text;

    // What is no port is refused, and the file is left as it was.
    for (const char* bad : {"", "0", "65536", "80a", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(point_at(bad), 2);
        EXPECT_EQ(text_of(file()), text);
    }
}

TEST_F(sample_port_test, scripts_run_points_the_program_at_the_port_it_starts_the_server_on) {
    const std::string run = text_of(source_dir + "/scripts/run");
    const std::size_t server = run.find("\"$server\" \"$port\"");
    const std::size_t pointed = run.find("scripts/use-sample-server \"$port\"");
    const std::size_t program = run.find("build/mv2_win/mirovanta");
    ASSERT_NE(server, std::string::npos);
    ASSERT_NE(pointed, std::string::npos) << "the program is not told the port";
    ASSERT_NE(program, std::string::npos);
    EXPECT_LT(server, pointed);
    EXPECT_LT(pointed, program);
}

}  // namespace
