#include "foundation/error_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <semaphore>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/guarded_call.h"

namespace {

using test_support::guarded_call;
using test_support::hang_limit;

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

// A capture made and ended on a thread of its own, when the test says; it keeps what the capture took.
class capture_on_thread {
  public:
    capture_on_thread()
        : thread_([this] {
              auto capture = std::make_unique<error_capture>();
              made_.release();
              end_.acquire();
              taken_ = capture->reports();
              capture.reset();
              ended_.release();
          }) {
        made_.acquire();
    }
    ~capture_on_thread() {
        if (!ended_flag_) end();
        thread_.join();
    }
    capture_on_thread(const capture_on_thread&) = delete;
    capture_on_thread& operator=(const capture_on_thread&) = delete;

    void end() {
        end_.release();
        ended_.acquire();
        ended_flag_ = true;
    }
    bool ended() const { return ended_flag_; }
    std::vector<std::string> taken() const {
        std::vector<std::string> texts;
        for (const auto& r : taken_)
            texts.push_back(r.text);
        return texts;
    }

  private:
    bool ended_flag_ = false;
    std::binary_semaphore made_{0}, end_{0}, ended_{0};
    std::vector<error_report> taken_;
    std::thread thread_;
};

// The standard error stream turned into a pipe that nobody reads until the test does, put back afterwards.
class stderr_pipe {
  public:
    stderr_pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_end_ = fds[0];
        write_end_ = fds[1];
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(write_end_, STDERR_FILENO);
    }
    ~stderr_pipe() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(write_end_);
        ::close(read_end_);
    }
    stderr_pipe(const stderr_pipe&) = delete;
    stderr_pipe& operator=(const stderr_pipe&) = delete;
    bool ok() const { return read_end_ >= 0 && saved_ >= 0; }

    // Fills the pipe with empty lines until it takes no more; writes to it wait from then on.
    bool fill() {
        const int flags = ::fcntl(write_end_, F_GETFL);
        ::fcntl(write_end_, F_SETFL, flags | O_NONBLOCK);
        const std::string lines(4096, '\n');
        while (::write(write_end_, lines.data(), lines.size()) > 0) {
        }
        while (::write(write_end_, "\n", 1) > 0) {
        }
        const bool full = errno == EAGAIN;
        ::fcntl(write_end_, F_SETFL, flags);
        pollfd p{STDERR_FILENO, POLLOUT, 0};
        return full && ::poll(&p, 1, 0) == 0;
    }
    // Reads the pipe, keeping the lines that are not empty, until one is the text (true) or the limit passes.
    bool read_until(const std::string& line, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{read_end_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const std::size_t before = lines_.size();
            if (!read_once(4096)) return false;
            if (std::find(lines_.begin() + static_cast<std::ptrdiff_t>(before), lines_.end(), line) !=
                lines_.end())
                return true;
        }
        return false;
    }
    // One read of at most size bytes, which waits until there is something to read; false at the end.
    bool read_once(std::size_t size) {
        std::string buffer(size, '\0');
        const ssize_t n = ::read(read_end_, buffer.data(), size);
        if (n <= 0) return false;
        partial_.append(buffer.data(), static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = partial_.find('\n')) != std::string::npos;) {
            std::string got = partial_.substr(0, eol);
            partial_.erase(0, eol + 1);
            if (!got.empty()) lines_.push_back(std::move(got));
        }
        return true;
    }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    int read_end_ = -1;
    int write_end_ = -1;
    int saved_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

// Reports the note on a thread of its own. A report that never returns holds the sink's lock for good, so
// that no later test could report: the run ends here.
void report_note_or_end_the_run(const std::string& text) {
    guarded_call reporting([text] { report_note(text); });
    if (reporting.returned_within(hang_limit)) return;
    ADD_FAILURE() << "the report \"" << text << "\" never returned";
    std::abort();
}

std::string numbered(int i) {
    return "queued report " + std::to_string(i);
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

// Captures made on three threads end in every order; after each end, reports go to the newest capture still
// alive, and once all have ended, to the standard error stream again.
TEST(error_sink, captures_end_in_any_order_on_any_thread) {
    std::vector<std::size_t> order = {0, 1, 2};
    do {
        SCOPED_TRACE("ended in the order " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        std::vector<std::string> expected[3];
        std::string expected_on_stderr;
        testing::internal::CaptureStderr();
        {
            capture_on_thread captures[3];
            for (std::size_t step = 0; step < 3; ++step) {
                captures[order[step]].end();
                const std::string text = "after step " + std::to_string(step);
                report_note_or_end_the_run(text);
                int newest = 2;
                while (newest >= 0 && captures[newest].ended())
                    --newest;
                if (newest >= 0)
                    expected[newest].push_back(text);
                else
                    expected_on_stderr += text + "\n";
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(captures[c].taken(), expected[c]) << "capture " << c;
        }
        report_note_or_end_the_run("after every capture ended");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_on_stderr + "after every capture ended\n");
    } while (std::next_permutation(order.begin(), order.end()));
}

// While the stream takes no more, reports return at once: lines queue up to the limit and the rest are
// counted. Once somebody reads, the queued lines come out in order, then the count of those dropped, and a
// later report is written at once again.
TEST(error_sink, a_full_stream_nobody_reads_holds_up_no_report) {
    constexpr int dropped = 7;
    constexpr int total = static_cast<int>(error_sink_queue_lines) + dropped;
    stderr_pipe pipe;
    ASSERT_TRUE(pipe.ok());
    ASSERT_TRUE(pipe.fill());
    {
        guarded_call reports([] {
            for (int i = 0; i < total; ++i)
                report_warning(numbered(i));
        });
        const bool returned = reports.returned_within(hang_limit);
        EXPECT_TRUE(returned) << "a report waited for the full stream";
        // Reading lets a report that waits go on, so that the test ends either way.
        const std::string note = std::to_string(dropped) + " lines dropped";
        EXPECT_TRUE(pipe.read_until(note, hang_limit)) << "no note of the dropped lines";
    }
    std::vector<std::string> expected;
    for (int i = 0; i < static_cast<int>(error_sink_queue_lines); ++i)
        expected.push_back(numbered(i));
    expected.push_back(std::to_string(dropped) + " lines dropped");
    EXPECT_EQ(pipe.lines(), expected);

    guarded_call later([] { report_error("written at once again"); });
    EXPECT_TRUE(later.returned_within(hang_limit));
    EXPECT_TRUE(pipe.read_until("written at once again", hang_limit));
    EXPECT_EQ(pipe.lines().back(), "written at once again");
}

// A backlog far larger than the stream holds waits for a reader. Each time the reader empties the stream,
// the next report finds room in it, yet it goes behind the lines still queued, not ahead of them.
TEST(error_sink, a_report_never_overtakes_the_lines_still_queued) {
    constexpr int queued = 300;
    constexpr int later = 20;
    const std::string padding(2000, '.');  // 300 such lines are ten times what the stream holds
    stderr_pipe pipe;
    ASSERT_TRUE(pipe.ok());
    ASSERT_TRUE(pipe.fill());
    for (int i = 0; i < queued; ++i)
        report_note_or_end_the_run(numbered(i) + padding);
    // Reported on this thread right after the read, while the stream still has room for a line: before the
    // writer thread has woken up to fill it again.
    for (int i = 0; i < later; ++i) {
        ASSERT_TRUE(pipe.read_once(1 << 16));
        report_note("later report " + std::to_string(i));
    }
    const std::string last_queued = numbered(queued - 1) + padding;
    EXPECT_TRUE(pipe.read_until("later report " + std::to_string(later - 1), hang_limit));
    // Whatever came first, the backlog is read whole before the stream goes.
    const auto& got = pipe.lines();
    if (std::find(got.begin(), got.end(), last_queued) == got.end()) {
        EXPECT_TRUE(pipe.read_until(last_queued, hang_limit));
    }
    std::vector<std::string> expected, seen;
    for (int i = 0; i < queued; ++i)
        expected.push_back(numbered(i));
    for (int i = 0; i < later; ++i)
        expected.push_back("later report " + std::to_string(i));
    for (std::string line : pipe.lines())
        seen.push_back(line.substr(0, line.find('.')));
    EXPECT_EQ(seen, expected);
}
