#include "foundation/error_sink.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <thread>

namespace {

// How long the program's exit waits for queued lines to get out to a stream that is slow to take them.
constexpr auto exit_flush_wait = std::chrono::seconds(2);

// The sink's state. Its lock guards the choice of destination, the captures' list and the queue; it is never
// held across a write that may wait, so a full stream holds up no reporting thread.
struct sink_state {
    std::mutex mutex;
    error_capture* newest_capture = nullptr;
    // Lines, each with its line end, waiting for the writer thread; the front one is being written. Only
    // the writer removes lines, and adding at the back of a deque leaves the others where they are.
    std::deque<std::string> lines;
    std::size_t dropped = 0;    // lines dropped since the last note of it
    bool writing_note = false;  // the writer is writing the note, outside the lock
    bool writer_started = false;
    std::condition_variable work;     // lines or a drop count for the writer
    std::condition_variable drained;  // the writer has nothing left
    bool idle() const { return lines.empty() && dropped == 0 && !writing_note; }
};

void flush_at_exit();

sink_state& sink() {
    // Never destroyed: the writer thread, and reports made while the program exits, go on using it.
    static sink_state* const state = [] {
        auto* s = new sink_state;
        std::atexit(flush_at_exit);
        return s;
    }();
    return *state;
}

// Writes both parts whole, as one write when the stream takes them. may_wait: the writer thread, which
// waits out a stream opened for non-blocking writes; a reporting thread gives up the rest instead.
void write_parts(std::string_view first, std::string_view second, bool may_wait) noexcept {
    while (!first.empty() || !second.empty()) {
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        const ssize_t n = ::writev(STDERR_FILENO, parts, 2);
        if (n < 0) {
            if (errno == EINTR) continue;
            pollfd p{STDERR_FILENO, POLLOUT, 0};
            if (errno == EAGAIN && may_wait && ::poll(&p, 1, -1) >= 0) continue;
            return;  // no stream, or one that fails: the line is lost, as it would be anyway
        }
        if (n == 0) return;
        auto done = static_cast<std::size_t>(n);
        const std::size_t from_first = std::min(done, first.size());
        first.remove_prefix(from_first);
        second.remove_prefix(std::min(done - from_first, second.size()));
    }
}

// True when a write of size bytes to the standard error stream will not wait. A pipe that polls writable
// takes PIPE_BUF bytes at once; a regular file never waits for a reader. A stream that polls as failed or
// gone is written to as well: the write fails at once.
bool stream_takes_now(std::size_t size) noexcept {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready <= 0) return false;
    if ((p.revents & POLLOUT) == 0 || size <= PIPE_BUF) return true;
    struct stat st {};
    return ::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

// "N lines dropped" ("1 line dropped") and a line end, into a buffer of the caller's: the writer makes it
// without memory to spare.
struct dropped_note {
    explicit dropped_note(std::size_t count) {
        const int n =
            std::snprintf(text_, sizeof text_, "%zu %s dropped\n", count, count == 1 ? "line" : "lines");
        length_ = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof text_ - 1) : 0;
    }
    std::string_view text() const { return {text_, length_}; }

  private:
    char text_[48];
    std::size_t length_;
};

void run_writer(sink_state& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.work.wait(lock, [&s] { return !s.lines.empty() || s.dropped > 0; });
        if (!s.lines.empty()) {
            const std::string& line = s.lines.front();
            lock.unlock();
            write_parts(line, {}, true);
            lock.lock();
            s.lines.pop_front();
        } else {
            const dropped_note note(s.dropped);
            s.dropped = 0;
            s.writing_note = true;
            lock.unlock();
            write_parts(note.text(), {}, true);
            lock.lock();
            s.writing_note = false;
        }
        if (s.idle()) s.drained.notify_all();
    }
}

// Adds the line to the queue, behind a note of the lines dropped before it; drops it when the queue is
// full or has no room in memory. Under the sink's lock.
void queue_line(sink_state& s, std::string_view text) noexcept {
    if (s.lines.size() >= error_sink_queue_lines) {
        ++s.dropped;
        return;
    }
    try {
        if (s.dropped > 0) {
            s.lines.emplace_back(dropped_note(s.dropped).text());
            s.dropped = 0;
        }
        std::string line;
        line.reserve(text.size() + 1);
        line.append(text).push_back('\n');
        s.lines.push_back(std::move(line));
    } catch (...) {
        ++s.dropped;
    }
    if (!s.writer_started) {
        try {
            std::thread(run_writer, std::ref(s)).detach();
            s.writer_started = true;
        } catch (...) {
            // No thread to be had now: the next queued line tries again.
        }
    }
    s.work.notify_one();
}

// Lines still queued when the program ends get out if the stream takes them soon; a stream nobody reads
// does not hold up the exit for long.
void flush_at_exit() {
    sink_state& s = sink();
    std::unique_lock lock(s.mutex);
    if (s.writer_started) s.drained.wait_for(lock, exit_flush_wait, [&s] { return s.idle(); });
}

}  // namespace

void report(error_level level, std::string_view text) noexcept {
    sink_state& s = sink();
    std::lock_guard lock(s.mutex);
    if (error_capture* capture = s.newest_capture) {
        try {
            std::lock_guard kept(capture->mutex_);
            capture->reports_.push_back({level, std::string(text)});
            return;
        } catch (...) {
            // No room to keep it: the report still reaches the error stream below.
        }
    }
    // Lines already waiting go first. Writing at once allocates nothing, so a report made for want of
    // memory still gets out; the lock keeps the lines of different threads apart.
    if (s.idle() && stream_takes_now(text.size() + 1)) {
        write_parts(text, "\n", false);
        return;
    }
    queue_line(s, text);
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

error_capture::error_capture() {
    sink_state& s = sink();
    std::lock_guard lock(s.mutex);
    older_ = s.newest_capture;
    if (older_) older_->newer_ = this;
    s.newest_capture = this;
}

error_capture::~error_capture() {
    sink_state& s = sink();
    std::lock_guard lock(s.mutex);
    if (older_) older_->newer_ = newer_;
    if (newer_)
        newer_->older_ = older_;
    else
        s.newest_capture = older_;
}

std::vector<error_report> error_capture::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

bool error_capture::holds(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : reports_)
        if (r.text.find(fragment) != std::string::npos) return true;
    return false;
}
