#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <locale>
#include <mutex>

std::atomic<bool> logging_enabled{false};

namespace {

// The standard library fills the character-narrowing table of the classic locale on first use of each
// character; formatting log lines ("%1%") on several threads at once would race on those first writes.
// Filled here, before any thread starts, the table is only read afterwards.
[[maybe_unused]] const bool narrow_table_filled = [] {
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale::classic());
    for (int c = 0; c < 256; ++c)
        facet.narrow(static_cast<char>(c), '\0');
    return true;
}();

std::mutex log_mutex_;
std::FILE* log_stream_ = nullptr;

void close_locked() {
    if (log_stream_) std::fclose(log_stream_);
    log_stream_ = nullptr;
}

}  // namespace

void log_open(const std::string& path) {
    if (!logging_enabled) return;
    std::lock_guard lock(log_mutex_);
    close_locked();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The mode given to open() only applies to a new file; an older log may have been left readable by all.
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return;
    }
    log_stream_ = ::fdopen(fd, "w");
    if (!log_stream_) ::close(fd);
}

void log_line(std::string_view text) {
    std::lock_guard lock(log_mutex_);
    if (!log_stream_) return;
    std::fwrite(text.data(), 1, text.size(), log_stream_);
    std::fputc('\n', log_stream_);
    std::fflush(log_stream_);
}

void log_close() {
    std::lock_guard lock(log_mutex_);
    close_locked();
}
