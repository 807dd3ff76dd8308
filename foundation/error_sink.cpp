#include "foundation/error_sink.h"

#include <cstdio>
#include <exception>

namespace {

// Guards the choice of destination and the writing itself, so lines of different threads never mix.
std::mutex sink_mutex;
error_capture* newest_capture = nullptr;

}  // namespace

void report(error_level level, std::string_view text) noexcept {
    std::lock_guard lock(sink_mutex);
    if (newest_capture) {
        try {
            std::lock_guard kept(newest_capture->mutex_);
            newest_capture->reports_.push_back({level, std::string(text)});
            return;
        } catch (...) {
            // No room to keep it: the report still reaches the error stream below.
        }
    }
    // Nothing here allocates, so a report made for want of memory still gets out. The lock keeps the two
    // writes of one report together.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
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
    std::lock_guard lock(sink_mutex);
    previous_ = newest_capture;
    newest_capture = this;
}

error_capture::~error_capture() {
    std::lock_guard lock(sink_mutex);
    newest_capture = previous_;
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
