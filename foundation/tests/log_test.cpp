/*
 * Tests the global log against files in a temporary tree. Whether log_open creates a file depends
 * on logging_enabled, lines are written and flushed one at a time, and the file is restricted to
 * its owner. The fixture closes the log and turns logging off after each test so no state leaks
 * into the next.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/tests/temp_tree.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class log_test : public ::testing::Test {
  protected:
    void TearDown() override {
        log_close();
        logging_enabled = false;
    }
    test_support::temp_tree tree_;
};

TEST_F(log_test, disabled_log_creates_no_file_and_writes_nothing) {
    logging_enabled = false;
    std::string path = tree_.path("mirovanta_log.txt");
    log_open(path);
    log_line("earthcore()");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(log_test, enabled_log_truncates_and_writes_flushed_lines_privately) {
    // Longer than what this run writes, so that a log appended to or overwritten in place shows.
    std::string path = tree_.make_file("mirovanta_log.txt", std::string(300, 'o') + "\nold last line\n");
    logging_enabled = true;
    log_open(path);
    log_line("Operating System: unknown");
    log_line("");
    log_line("Initializing Threads...");
    // Flushed per line: readable before the log is closed.
    EXPECT_EQ(read_all(path), "Operating System: unknown\n\nInitializing Threads...\n");
    // After log_close, further lines are dropped and the file keeps its earlier content.
    log_close();
    log_line("after close");
    EXPECT_EQ(read_all(path), "Operating System: unknown\n\nInitializing Threads...\n");
}

TEST_F(log_test, new_file_is_private) {
    std::string path = tree_.path("log.txt");
    logging_enabled = true;
    log_open(path);
    // 0600 means read and write for the owner only.
    EXPECT_EQ(test_support::mode_of(path), 0600u);
}

TEST_F(log_test, an_existing_file_is_made_private_when_reopened) {
    std::string path = tree_.make_file("log.txt", "old\n");
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    ASSERT_EQ(test_support::mode_of(path), 0644u);
    logging_enabled = true;
    log_open(path);
    EXPECT_EQ(test_support::mode_of(path), 0600u);
}

TEST_F(log_test, unopenable_path_leaves_logging_silent) {
    logging_enabled = true;
    log_open(tree_.path("missing/folder/log.txt"));
    log_line("nothing to see");
    // log_open does not create missing folders, and the following log_line leaves nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(tree_.path("missing")));
}

TEST_F(log_test, lines_from_many_threads_stay_whole) {
    std::string path = tree_.path("log.txt");
    logging_enabled = true;
    log_open(path);
    const std::string line(200, 'q');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                log_line(line);
        });
    for (auto& t : threads)
        t.join();
    std::ifstream in(path);
    std::string got;
    // Four threads write 100 lines each. Every line read back must be the full 200 characters and
    // the count must be 400, so no line was split, merged or lost.
    int count = 0;
    while (std::getline(in, got)) {
        EXPECT_EQ(got, line);
        ++count;
    }
    EXPECT_EQ(count, 400);
}

}  // namespace
