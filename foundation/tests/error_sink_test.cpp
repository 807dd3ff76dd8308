#include "foundation/error_sink.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reports from several threads at once, each text naming its thread and its number.
void report_from_threads(int threads, int each) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([t, each] {
            for (int i = 0; i < each; ++i)
                report_warning("thread " + std::to_string(t) + " report " + std::to_string(i) +
                               std::string(40, 'x'));
        });
    for (auto& r : running)
        r.join();
}

std::set<std::string> expected_texts(int threads, int each) {
    std::set<std::string> texts;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < each; ++i)
            texts.insert("thread " + std::to_string(t) + " report " + std::to_string(i) +
                         std::string(40, 'x'));
    return texts;
}

}  // namespace

TEST(error_sink, every_level_writes_its_text_as_one_line_on_stderr) {
    testing::internal::CaptureStderr();
    report_error("database reset: disk full");
    report_warning("setting zoom: stored value unusable, default used");
    report_note("a note");
    report(error_level::error, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "database reset: disk full\n"
              "setting zoom: stored value unusable, default used\n"
              "a note\n"
              "\n");
}

TEST(error_sink, a_capture_keeps_reports_with_their_levels_and_stderr_stays_quiet) {
    testing::internal::CaptureStderr();
    {
        error_capture capture;
        report_error("first");
        report_warning("second");
        report_note("third");
        const std::vector<error_report> expected = {
            {error_level::error, "first"}, {error_level::warning, "second"}, {error_level::note, "third"}};
        EXPECT_EQ(capture.reports(), expected);
        EXPECT_TRUE(capture.holds("eco"));
        EXPECT_FALSE(capture.holds("fourth"));
    }
    report_error("after the capture");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after the capture\n");
}

TEST(error_sink, captures_nest_and_each_end_gives_reports_back_to_the_one_before) {
    error_capture outer;
    report_error("to outer");
    {
        error_capture inner;
        report_error("to inner");
        EXPECT_EQ(inner.reports(), (std::vector<error_report>{{error_level::error, "to inner"}}));
    }
    report_note("to outer again");
    EXPECT_EQ(outer.reports(), (std::vector<error_report>{{error_level::error, "to outer"},
                                                          {error_level::note, "to outer again"}}));
}

TEST(error_sink, reports_of_many_threads_arrive_whole) {
    constexpr int threads = 8;
    constexpr int each = 200;
    {
        error_capture capture;
        report_from_threads(threads, each);
        std::set<std::string> texts;
        for (const auto& r : capture.reports()) {
            EXPECT_EQ(r.level, error_level::warning);
            texts.insert(r.text);
        }
        EXPECT_EQ(capture.reports().size(), static_cast<std::size_t>(threads * each));
        EXPECT_EQ(texts, expected_texts(threads, each));
    }
    // On stderr no line mixes with another.
    testing::internal::CaptureStderr();
    report_from_threads(threads, each);
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(threads * each));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected_texts(threads, each));
}

TEST(error_sink, the_exception_being_handled_gives_its_message) {
    struct case_ {
        std::exception_ptr thrown;
        std::string text;
    };
    const std::vector<case_> cases = {
        {std::make_exception_ptr(std::runtime_error("no room")), "no room"},
        {std::make_exception_ptr(std::bad_alloc()), std::bad_alloc().what()},
        {std::make_exception_ptr(42), "unknown error"},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.thrown);
        } catch (...) {
            EXPECT_EQ(current_exception_text(), c.text);
        }
    }
}
