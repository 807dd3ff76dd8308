// The program's one channel for errors, warnings and notes: each report is one line on the standard error
// stream, written whole however many threads report at once. A capture takes the reports instead (tests).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class error_level { error, warning, note };

// Writes the text and a line end to the standard error stream, or hands it to the newest capture. Never
// throws, so a handler of any failure, even one of memory, can report, and never waits for the stream:
// while it takes no more (a full pipe nobody reads), lines queue for a writer thread, up to
// error_sink_queue_lines of them; later ones are dropped, and "N lines dropped" follows the queued lines
// once the stream takes them.
void report(error_level level, std::string_view text) noexcept;
inline void report_error(std::string_view text) noexcept {
    report(error_level::error, text);
}
inline void report_warning(std::string_view text) noexcept {
    report(error_level::warning, text);
}
inline void report_note(std::string_view text) noexcept {
    report(error_level::note, text);
}

inline constexpr std::size_t error_sink_queue_lines = 512;

// The message of the exception being handled: what() of a std::exception, "unknown error" otherwise.
// Only inside a catch block.
std::string current_exception_text();

struct error_report {
    error_level level;
    std::string text;
    bool operator==(const error_report&) const = default;
};

// While one lives, reports go to it and not to the standard error stream. Reports go to the newest capture
// still alive, so captures may end in any order, on any thread.
class error_capture {
  public:
    error_capture();
    ~error_capture();
    error_capture(const error_capture&) = delete;
    error_capture& operator=(const error_capture&) = delete;

    // Everything reported so far, oldest first.
    std::vector<error_report> reports() const;
    // True when some report's text holds the fragment.
    bool holds(std::string_view fragment) const;

  private:
    friend void report(error_level, std::string_view) noexcept;

    mutable std::mutex mutex_;
    std::vector<error_report> reports_;
    // The captures alive, oldest first, linked through these; guarded by the sink's lock.
    error_capture* older_ = nullptr;
    error_capture* newer_ = nullptr;
};
