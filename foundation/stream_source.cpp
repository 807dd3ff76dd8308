/*
 * Both subclasses hand reads to one helper that returns exactly the bytes asked for, and both
 * clear the stream's error state before seeking or writing, because a read that ran past the end
 * leaves the stream failed.
 */
#include "foundation/stream_source.h"

#include <algorithm>
#include <cctype>

namespace {

std::string read_count(std::istream& in, std::size_t count) {
    // The string is zero-filled first, so a short read leaves the missing tail as zeros rather
    // than shortening the result; a count of 0 returns an empty string without touching the
    // stream.
    std::string bytes(count, '\0');
    if (count > 0) in.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes;
}

}  // namespace

void stream_source::set_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // "tiles/A.PNG" gives "png", "a.tar.gz" gives "gz" and "README" gives "readme".
    std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    attributes_["File-Extension"] = extension;
}

// With app, each write goes to the end of the buffer whatever the put position, while reads move
// their own get position.
memory_source::memory_source() : stream_(std::ios::in | std::ios::out | std::ios::binary | std::ios::app) {}

memory_source::memory_source(const std::string& text)
    : stream_(text, std::ios::in | std::ios::out | std::ios::binary | std::ios::app) {}

void memory_source::rewind() {
    stream_.clear();
    stream_.seekg(0);
}

std::string memory_source::read(std::size_t count) {
    return read_count(stream_, count);
}

void memory_source::write(const std::string& text) {
    stream_.clear();  // an earlier read past the end must not block appending
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

file_source::file_source(const std::string& path, bool write_only)
    : stream_(path, write_only ? std::ios::out | std::ios::binary | std::ios::trunc
                               : std::ios::in | std::ios::out | std::ios::binary) {
    set_extension(path);
}

void file_source::rewind() {
    stream_.clear();
    stream_.seekg(0);
}

std::string file_source::read_all() {
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    // tellg gives -1 on a stream that failed to open, which the check below turns into an empty
    // result.
    const std::streamoff size = stream_.tellg();
    stream_.seekg(0);
    if (size <= 0) return {};
    return read_count(stream_, static_cast<std::size_t>(size));
}

std::string file_source::read(std::size_t count) {
    return read_count(stream_, count);
}

void file_source::write(const std::string& text) {
    stream_.clear();
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
}
