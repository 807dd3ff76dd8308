/*
 * Checks how stream sources turn a name into a lowercase File-Extension attribute, and how memory
 * and file sources read, append and rewind. A memory source holds its bytes in the object. A file
 * source opens a path for writing or reading. A plain stream_source has no stream at all.
 */
#include "foundation/stream_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(stream_source, extension_rule) {
    struct extension_case {
        const char* name;
        const char* extension;
    };
    // The extension is the lowercased text after the last dot, even when a slash follows it. A
    // name with no dot gives the whole name lowercased, and a trailing dot gives an empty
    // extension.
    for (const auto& c : std::vector<extension_case>{
             {"photo.Day.JPG", "jpg"}, {"README", "readme"}, {"a.", ""}, {"dir.d/file", "d/file"}}) {
        stream_source source;
        source.set_extension(c.name);
        EXPECT_EQ(source.attributes_["File-Extension"], c.extension) << c.name;
    }
}

TEST(stream_source, memory_source_reads_and_appends) {
    memory_source source("abcdef");
    EXPECT_EQ(source.read(2), "ab");
    EXPECT_EQ(source.read_all(), "abcdef");  // whatever the read position
    // Reading past the end still returns the requested length: the four bytes left are followed by
    // six NULs.
    EXPECT_EQ(source.read(10), std::string("cdef\0\0\0\0\0\0", 10));
    source.write("gh");
    EXPECT_EQ(source.read_all(), "abcdefgh");
    source.rewind();
    EXPECT_EQ(source.read(3), "abc");

    memory_source empty;
    *empty.stream() << "body";
    EXPECT_EQ(empty.read_all(), "body");
    EXPECT_EQ(stream_source().stream(), nullptr);
}

TEST(stream_source, file_source_round_trip) {
    const auto path =
        std::filesystem::temp_directory_path() / ("stream_source_" + std::to_string(::getpid()) + ".Bin");
    {
        file_source out(path.string(), true);
        EXPECT_EQ(out.attributes_["File-Extension"], "bin");
        out.write("file data");
    }
    // The writer's scope has ended, so its file is closed before the same path is reopened for
    // reading.
    file_source in(path.string(), false);
    EXPECT_EQ(in.read(4), "file");
    EXPECT_EQ(in.read_all(), "file data");
    std::filesystem::remove(path);

    file_source missing((path.string() + ".none"), false);
    EXPECT_TRUE(missing.stream()->fail());
    EXPECT_EQ(missing.read_all(), "");
}

}  // namespace
