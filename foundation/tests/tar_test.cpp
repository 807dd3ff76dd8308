/*
 * Tests the tar reader against archives built in memory by a small ustar writer. The tests cover
 * walking entries, padding, the end of an archive, octal field parsing and the errors raised for
 * damaged input. Every archive goes through walk, which reads it from a media_handle with
 * read_next and from an istream with read, and requires both to give the same entries and error.
 * The tar_archive tests then read through a memory_source and copy out regular files.
 */
#include "foundation/tar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a small ustar archive in memory, so the tests need no fixture files.
class tar_writer {
  public:
    // size_field, when given, replaces the octal size written into the header.
    tar_writer& add(const std::string& name, const std::string& data, char type = '0',
                    const std::string* size_field = nullptr, const char* mtime_field = "00000000000 ") {
        // One 512-byte header block: the name fills up to 100 bytes at offset 0, then come mode at
        // 100, size at 124, mtime at 136, type at 156 and the ustar magic at 257.
        std::string block(512, '\0');
        std::memcpy(block.data(), name.data(), std::min<std::size_t>(name.size(), 100));
        std::memcpy(block.data() + 100, "0000644", 7);
        char size_text[13];
        // Eleven octal digits plus the NUL that snprintf writes make the full 12-byte size field;
        // a 512-byte entry gives 00000001000.
        std::snprintf(size_text, sizeof size_text, "%011o", static_cast<unsigned>(data.size()));
        const std::string size = size_field ? *size_field : std::string(size_text, 12);
        std::memcpy(block.data() + 124, size.data(), std::min<std::size_t>(size.size(), 12));
        std::memcpy(block.data() + 136, mtime_field, std::min<std::size_t>(std::strlen(mtime_field), 12));
        block[156] = type;
        std::memcpy(block.data() + 257, "ustar", 5);
        // The checksum is summed with its own eight bytes set to spaces, so it has to be computed
        // after every other field is in place.
        std::memset(block.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (const char c : block)
            sum += static_cast<unsigned char>(c);
        // Six octal digits and a NUL go into the checksum field, and its eighth byte keeps its
        // space.
        std::snprintf(block.data() + 148, 8, "%06o", sum);
        // Data is padded up to the next 512-byte boundary: 1 byte gets 511 zeros, while 512 bytes
        // and 0 bytes get none.
        bytes_ += block + data + std::string((512 - data.size() % 512) % 512, '\0');
        return *this;
    }
    std::string finish(bool end_blocks = true) const {
        // Two zero blocks mark the normal end of an archive. Passing end_blocks false leaves them
        // out, so tests can append or cut bytes.
        return end_blocks ? bytes_ + std::string(1024, '\0') : bytes_;
    }

  private:
    std::string bytes_;
};

struct walked_entry {
    std::string name;
    std::int64_t size;
    int type;
    std::int64_t offset;
    bool operator==(const walked_entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const walked_entry& e) {
    return os << e.name << "/" << e.size << "/" << e.type << "@" << e.offset;
}

struct walk_result {
    std::vector<walked_entry> entries;
    std::string error;
};

// Walks the same bytes through both readers and checks that they agree.
walk_result walk(const std::string& archive) {
    walk_result by_handle;
    media_handle handle;
    handle.take(media_block(archive.begin(), archive.end()));
    tar_header h;
    while (h.read_next(handle))
        by_handle.entries.push_back({h.name(), h.size(), h.type(), h.offset()});
    by_handle.error = h.error();

    walk_result by_stream;
    std::istringstream in(archive);
    tar_header s;
    while (s.read(in)) {
        by_stream.entries.push_back({s.name(), s.size(), s.type(), s.offset()});
        // offset() is where the entry's data starts, which is where the stream stands right after
        // its header has been read.
        EXPECT_EQ(static_cast<std::int64_t>(in.tellg()), s.offset());
    }
    by_stream.error = s.error();
    EXPECT_EQ(by_stream.entries, by_handle.entries);
    EXPECT_EQ(by_stream.error, by_handle.error);
    return by_handle;
}

TEST(tar, walks_entries_with_their_padding) {
    const std::string archive = tar_writer()
                                    .add("one.xml", "x")
                                    .add("full.bin", std::string(512, 'f'))
                                    .add("empty.txt", "")
                                    .add("dir/", "", '5')
                                    .add("old.txt", "ab", '\0')
                                    .add("link", "", '2')
                                    .finish();
    const auto r = walk(archive);
    EXPECT_EQ(r.error, "");
    // Each offset is the header position plus 512. The single byte of one.xml is padded to a full
    // block, so full.bin's header sits at 1024 and its data at 1536. full.bin needs no padding, so
    // empty.txt's data begins at 2560. A NUL type counts as a regular file, '5' as a directory and
    // '2' as other.
    const std::vector<walked_entry> expected = {
        {"one.xml", 1, tar_header::regular_file, 512},    {"full.bin", 512, tar_header::regular_file, 1536},
        {"empty.txt", 0, tar_header::regular_file, 2560}, {"dir/", 0, tar_header::directory, 3072},
        {"old.txt", 2, tar_header::regular_file, 3584},   {"link", 0, tar_header::other, 4608},
    };
    EXPECT_EQ(r.entries, expected);
}

TEST(tar, end_of_archive_and_unusual_endings) {
    const std::string two = tar_writer().add("a", "1").add("b", "2").finish(false);
    struct ending_case {
        const char* name;
        std::string archive;
        std::size_t entries;
    };
    // The first case copies both entries, adds one zero block and then repeats the first entry:
    // the walk stops at the zero block and never reaches the copy. A tail of 100 zero bytes,
    // shorter than a header, ends the walk without error. The 515 bytes of the last case are a
    // header plus three data bytes with no padding after them.
    const std::vector<ending_case> cases = {
        {"empty name ends the walk", two.substr(0, 2048) + std::string(512, '\0') + two.substr(0, 1024), 2},
        {"no end blocks", two, 2},
        {"short zero tail", two + std::string(100, '\0'), 2},
        {"empty archive", "", 0},
        {"last entry without padding", tar_writer().add("a", "123").finish(false).substr(0, 515), 1},
    };
    for (const auto& c : cases) {
        const auto r = walk(c.archive);
        EXPECT_EQ(r.entries.size(), c.entries) << c.name;
        EXPECT_EQ(r.error, "") << c.name;
    }
}

TEST(tar, long_names_are_bounded_and_kept_as_plain_text) {
    const std::string long_name(100, 'n');
    // The 108-character name is cut to the 100 bytes of the name field. The name with .. parts
    // comes back exactly as stored, with no path cleanup.
    const auto r = walk(tar_writer().add(long_name + "overflow", "d").add("../../etc/passwd", "e").finish());
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, long_name);
    EXPECT_EQ(r.entries[1].name, "../../etc/passwd");
}

TEST(tar, octal_fields) {
    struct octal_case {
        std::string field;
        std::optional<std::int64_t> value;
    };
    // Leading spaces are skipped. A NUL ends the digits and anything after it is ignored, but
    // digits that resume after a space are rejected. Blank or all-NUL fields read as 0. The
    // largest twelve-digit value, 777777777777, is 8^12 - 1 = 68719476735. Any of the following
    // gives nullopt: a non-octal character, 8, 9, a minus sign, a first byte with its high bit
    // set, or a field longer than 12 bytes.
    const std::vector<octal_case> cases = {
        {std::string("00000000012\0", 12), 10},
        {"00000000012 ", 10},
        {"         12 ", 10},
        {std::string("12\0\0\0\0\0\0\0\0\0\0", 12), 10},
        {std::string("12\0junk", 7), 10},
        {"777777777777", 68719476735},
        {std::string(12, '\0'), 0},
        {"            ", 0},
        {"0000000001x ", std::nullopt},
        {"00000000089 ", std::nullopt},
        {"-0000000012 ", std::nullopt},
        {"12 3        ", std::nullopt},
        {std::string("\x80\0\0\0\0\0\0\0\0\0\x10\0", 12), std::nullopt},
        {std::string(30, '7'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tar_header::parse_octal(c.field), c.value) << c.field;
}

TEST(tar, hostile_archives_stop_with_a_clear_error) {
    const std::string bad_size = "0000000001x ";
    const std::string huge_size = "77777777777 ";
    const std::string good = tar_writer().add("a.xml", "<a/>").finish(false);
    struct hostile_case {
        const char* name;
        std::string archive;
        std::size_t entries_before;
        std::string error;
    };
    // entries_before is how many entries come back before the error. 77777777777 octal is
    // 8589934591 bytes, far past the end. Two thousand 'x' bytes fail on the size field. A
    // 300-byte tail that is not all zeros is a truncated header, unlike the zero tail above. The
    // mtime field is checked as well as the size.
    const std::vector<hostile_case> cases = {
        {"truncated header", good + tar_writer().add("b", "1").finish().substr(0, 300), 1,
         "truncated tar header"},
        {"size larger than the data", tar_writer().add("a", "12").finish(false).substr(0, 513), 0,
         "tar entry runs past the end of the archive"},
        {"size far past the end", good + tar_writer().add("b", "1", '0', &huge_size).finish(), 1,
         "tar entry runs past the end of the archive"},
        {"non-octal size", good + tar_writer().add("b", "1", '0', &bad_size).finish(), 1,
         "bad size field in tar header"},
        {"non-octal time", tar_writer().add("a", "1", '0', nullptr, "12345678x   ").finish(), 0,
         "bad time field in tar header"},
        {"not a tar at all", std::string(2000, 'x'), 0, "bad size field in tar header"},
    };
    for (const auto& c : cases) {
        const auto r = walk(c.archive);
        EXPECT_EQ(r.entries.size(), c.entries_before) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST(tar, failed_walk_stays_failed) {
    const std::string bad = "1x";
    media_handle handle;
    // The two-character size is copied into a field that otherwise stays NUL, so it reads as 1
    // followed by x and is rejected.
    const std::string archive = tar_writer().add("a", "1", '0', &bad).finish();
    handle.take(media_block(archive.begin(), archive.end()));
    tar_header h;
    // Once a walk has failed, later calls keep returning false and the first error stays.
    EXPECT_FALSE(h.read_next(handle));
    EXPECT_FALSE(h.read_next(handle));
    EXPECT_EQ(h.error(), "bad size field in tar header");
}

TEST(tar, archive_helpers_copy_regular_files) {
    const std::string archive = tar_writer()
                                    .add("photo.Day.JPG", "jpeg")
                                    .add("sub/", "", '5')
                                    .add("README", "read me")
                                    .add("photo.Day.JPG", "second")
                                    .finish();
    memory_source source(archive);
    // The source is left at position 100 to show that building tar_archive measures the stream and
    // then restores that position.
    source.stream()->seekg(100);
    tar_archive tar(source);
    EXPECT_EQ(tar.stream_size(), static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(source.stream()->tellg(), 100);

    // entries() returns regular files only, in archive order and with duplicate names kept. The
    // directory is skipped, so index 1 is README and index 2 is the second photo.Day.JPG. Each
    // entry gets the extension rule from stream_source.
    const auto all = tar.entries();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->read_all(), "jpeg");
    EXPECT_EQ(all[0]->attributes_["File-Extension"], "jpg");
    EXPECT_EQ(all[1]->read_all(), "read me");
    EXPECT_EQ(all[1]->attributes_["File-Extension"], "readme");

    // With two entries of the same name, find returns the first, and directories are not found.
    const auto first = tar.find("photo.Day.JPG");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->read_all(), "jpeg");
    EXPECT_FALSE(tar.find("sub/"));
    EXPECT_FALSE(tar.find("missing"));
    EXPECT_EQ(tar.error(), "");

    // 514 bytes hold the first header and only two of its four data bytes, so no entry comes back
    // and the error is kept on the archive.
    memory_source cut(archive.substr(0, 514));
    tar_archive broken(cut);
    EXPECT_EQ(broken.entries().size(), 0u);
    EXPECT_EQ(broken.error(), "tar entry runs past the end of the archive");
}

}  // namespace
