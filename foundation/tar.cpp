/*
 * Walks tar archives one 512-byte header at a time. A tar_header keeps the current entry's data
 * offset and size, and next_header derives the following header's position from them, so each read
 * or read_next continues from the previous one on the same header object. Both readers fill
 * block_, then accept parses the size and time fields and checks the size against the archive's
 * length; any failure records a reason that makes every later read return false. tar_archive
 * drives the stream reader over a stream_source and copies each regular file's bytes into a
 * memory_source.
 */
#include "foundation/tar.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int64_t block_size = 512;
constexpr std::size_t name_width = 100;
constexpr std::size_t mtime_at = 136;
constexpr std::size_t size_at = 124;
constexpr std::size_t field_width = 12;
constexpr std::size_t type_at = 156;
constexpr std::size_t checksum_at = 148;
constexpr std::size_t checksum_width = 8;

bool all_zero(const char* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](char c) { return c == 0; });
}

}  // namespace

std::optional<std::int64_t> tar_header::parse_octal(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    std::int64_t value = 0;
    std::size_t digits = 0;
    // Example: "  0000644\0" skips two spaces and reads 644 octal as 420. At most 21 digits are
    // taken, as 8^21 - 1 is the largest int64; a 22nd returns nothing before the value could
    // overflow.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        // Twelve octal digits fill 36 bits; more can't come from a header field.
        if (digits == 21) return std::nullopt;
        value = value * 8 + (field[i] - '0');
    }
    // After the digits only spaces may follow, up to a NUL or the field's end; a stray character,
    // as in "12x", rejects the field.
    for (; i < field.size(); ++i) {
        if (field[i] == '\0') break;  // what follows the terminator is not part of the number
        if (field[i] != ' ') return std::nullopt;
    }
    return value;
}

bool tar_header::starts_archive(std::string_view bytes) {
    // A zero first byte is an empty name, as in the zero blocks that end an archive, so it is not
    // taken as a start.
    if (bytes.size() < static_cast<std::size_t>(block_size) || bytes[0] == 0) return false;
    const auto stored = parse_octal(bytes.substr(checksum_at, checksum_width));
    if (!stored) return false;
    // The checksum adds every header byte, its own field counted as eight blanks; writers differ on
    // whether the bytes are signed, so either sum is taken.
    std::int64_t unsigned_sum = 0, signed_sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(block_size); ++i) {
        const bool in_field = i >= checksum_at && i < checksum_at + checksum_width;
        const char c = in_field ? ' ' : bytes[i];
        unsigned_sum += static_cast<unsigned char>(c);
        signed_sum += static_cast<signed char>(c);
    }
    return *stored == unsigned_sum || *stored == signed_sum;
}

std::string tar_header::name() const {
    return std::string(block_.data(), strnlen(block_.data(), name_width));
}

tar_header::entry_type tar_header::type() const {
    const char flag = block_[type_at];
    if (flag == '\0' || flag == '0') return regular_file;
    if (flag == '5') return directory;
    return other;
}

bool tar_header::stop(const char* reason) {
    error_ = reason;
    return false;
}

bool tar_header::accept(std::int64_t archive_length) {
    if (block_[0] == 0) return false;  // an empty name ends the archive
    const auto size = parse_octal(std::string_view(block_.data() + size_at, field_width));
    if (!size) return stop("bad size field in tar header");
    const auto mtime = parse_octal(std::string_view(block_.data() + mtime_at, field_width));
    if (!mtime) return stop("bad time field in tar header");
    // Compared as a subtraction so a huge size cannot overflow: with length 2048 and data at 512,
    // a size of 1600 exceeds 1536 and stops the walk.
    if (*size > archive_length - offset_) return stop("tar entry runs past the end of the archive");
    size_ = *size;
    mtime_ = *mtime;
    return true;
}

bool tar_header::read_next(const media_handle& archive) {
    if (!error_.empty()) return false;
    // For a header at 0 with size 1000 the data sits at 512 and the next header at 512 + 1024 =
    // 1536.
    const std::int64_t at = next_header();
    const auto length = static_cast<std::int64_t>(archive.size());
    // Clearing block_ and size_ first means a read that returns false keeps no fields of the
    // previous entry.
    block_.fill(0);
    size_ = 0;
    offset_ = at + block_size;
    if (at >= length) return false;  // ended without end-of-archive blocks
    // Fewer than 512 bytes left: all zeros counts as a clean end, anything else as a truncated
    // header.
    if (length - at < block_size) {
        const auto* rest = reinterpret_cast<const char*>(archive.data()) + at;
        if (all_zero(rest, static_cast<std::size_t>(length - at))) return false;
        return stop("truncated tar header");
    }
    archive.read(block_.data(), static_cast<std::size_t>(at), block_size);
    return accept(length);
}

bool tar_header::read(std::istream& in) {
    if (!error_.empty()) return false;
    const std::int64_t at = next_header();
    block_.fill(0);
    size_ = 0;
    offset_ = at + block_size;
    in.clear();
    // The length is found again on every call by seeking to the end, which fails on a stream that
    // cannot seek.
    in.seekg(0, std::ios::end);
    const std::int64_t length = in.tellg();
    if (length < 0 || !in) return stop("tar stream is not seekable");
    if (at >= length) return false;
    in.seekg(at);
    in.read(block_.data(), block_size);
    const std::streamsize got = in.gcount();
    if (got < block_size) {
        if (all_zero(block_.data(), static_cast<std::size_t>(got))) return false;
        return stop("truncated tar header");
    }
    return accept(length);
}

std::int64_t tar_archive::stream_size() {
    std::iostream* in = source_.stream();
    if (!in) return 0;
    const std::streampos here = in->tellg();
    in->seekg(0, std::ios::end);
    const std::int64_t size = in->tellg();
    in->seekg(here);
    return size < 0 ? 0 : size;
}

std::vector<std::shared_ptr<memory_source>> tar_archive::walk(const std::string* wanted) {
    std::vector<std::shared_ptr<memory_source>> found;
    error_.clear();
    std::iostream* in = source_.stream();
    if (!in) return found;
    source_.rewind();
    tar_header header;
    while (header.read(*in)) {
        if (header.type() != tar_header::regular_file) continue;
        if (wanted && header.name() != *wanted) continue;
        // The size was checked against the stream's length, so this read is bounded by the archive.
        auto entry = std::make_shared<memory_source>(source_.read(static_cast<std::size_t>(header.size())));
        entry->set_extension(header.name());
        found.push_back(std::move(entry));
        if (wanted) break;
    }
    // Copied after the loop, so the entries found before a damaged header are still returned
    // alongside the reason.
    error_ = header.error();
    return found;
}

std::shared_ptr<memory_source> tar_archive::find(const std::string& name) {
    auto found = walk(&name);
    return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<memory_source>> tar_archive::entries() {
    return walk(nullptr);
}
