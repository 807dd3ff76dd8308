// Reading tar archives (never writing them): a header cursor that walks an archive held in a memory
// handle or a seekable stream, and helpers that take entries out of a stream_source.
#pragma once

#include "foundation/stream_source.h"
#include "platform/media/media_handle.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Callers loop while read/read_next return true and skip every entry whose type is not regular_file.
// A walk that stopped on a damaged archive leaves its reason in error(); a clean end leaves it empty.
// Entry names are data, never file-system paths: "../x" is just a name.
class tar_header {
  public:
    enum entry_type { regular_file = 0, directory = 1, other = 2 };

    // Moves to the next header of an archive held in a memory handle.
    bool read_next(const media_handle& archive);
    // The same over a seekable stream; afterwards the stream stands at the entry's data.
    bool read(std::istream& in);

    // Octal digits with leading spaces, ended by a space, a NUL or the field's end; an empty field is 0.
    // Anything else (including base-256 numbers) gives nothing.
    static std::optional<std::int64_t> parse_octal(std::string_view field);
    // True when the bytes begin with a tar header block whose checksum holds: an archive, not an error page.
    static bool starts_archive(std::string_view bytes);

    // The name field, up to its first zero byte (at most 100 bytes).
    std::string name() const;
    std::int64_t size() const { return size_; }
    std::int64_t modification_time() const { return mtime_; }
    entry_type type() const;
    // Position in the archive of the current entry's data.
    std::int64_t offset() const { return offset_; }
    const std::string& error() const { return error_; }

  private:
    // Where the next header starts: after the current entry's data, padded to 512 bytes.
    std::int64_t next_header() const { return offset_ + (size_ + 511) / 512 * 512; }
    // Checks the header just read into block_ against the archive's length.
    bool accept(std::int64_t archive_length);
    bool stop(const char* reason);

    std::int64_t offset_ = 0;
    std::array<char, 512> block_{};
    std::int64_t size_ = 0;
    std::int64_t mtime_ = 0;
    std::string error_;
};

// Entries of a tar archive in a stream_source, each copied into a memory_source whose extension is set
// from the entry's name.
class tar_archive {
  public:
    explicit tar_archive(stream_source& source) : source_(source) {}
    // The first regular file of that exact name, or null.
    std::shared_ptr<memory_source> find(const std::string& name);
    // Every regular file, in order.
    std::vector<std::shared_ptr<memory_source>> entries();
    // Size of the source's stream; its read position is kept.
    std::int64_t stream_size();
    // Why the last walk stopped early, or empty.
    const std::string& error() const { return error_; }

  private:
    std::vector<std::shared_ptr<memory_source>> walk(const std::string* wanted);

    stream_source& source_;
    std::string error_;
};
