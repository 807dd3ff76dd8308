// The program's one channel for errors, warnings and notes: each report is one line on the standard error
// stream, written whole however many threads report at once. A capture takes the reports instead (tests).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class error_level { error, warning, note };

// Writes the text and a line end to the standard error stream, or hands it to the newest capture. Never
// throws, so a handler of any failure, even one of memory, can report.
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

// The message of the exception being handled: what() of a std::exception, "unknown error" otherwise.
// Only inside a catch block.
std::string current_exception_text();

struct error_report {
    error_level level;
    std::string text;
    bool operator==(const error_report&) const = default;
};

// While one lives, reports go to it and not to the standard error stream; when it ends, reports go where
// they went before it. Captures nest; they end in the reverse order of their making.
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
    error_capture* previous_;
};
