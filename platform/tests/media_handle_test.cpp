/*
 * Tests a handle that owns a block of bytes. A default handle is null, with size 0 and no data. A
 * sized one holds a zeroed block. read_stream fills the block from a stream, either measuring the
 * stream or taking a given size. read copies a range out only when the whole range lies inside the
 * block. take, copy_from and write_to move bytes in and out. An allocation that cannot succeed
 * throws and leaves the handle null. handle_of builds each test block from a string.
 */
#include "platform/media/media_handle.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Passes no size to read_stream, so the block is exactly as long as the string.
media_handle handle_of(const std::string& bytes) {
    media_handle h;
    std::istringstream in(bytes);
    h.read_stream(in);
    return h;
}

TEST(media_handle, empty_and_allocated_blocks) {
    media_handle none;
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.data(), nullptr);

    media_handle block(16);
    EXPECT_FALSE(block.is_null());
    EXPECT_EQ(block.size(), 16u);
    // The last byte of a freshly sized block must already be zero.
    EXPECT_EQ(block.data()[15], 0);
    block.dispose();
    EXPECT_TRUE(block.is_null());
}

TEST(media_handle, read_stream_measures_or_takes_a_given_size) {
    std::istringstream empty("");
    media_handle h;
    h.read_stream(empty);
    // Reading an empty stream gives a non-null handle of size 0, unlike a default-constructed one.
    EXPECT_FALSE(h.is_null());
    EXPECT_EQ(h.size(), 0u);

    std::istringstream in("abcdef");
    h.read_stream(in);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h.data()), h.size()), "abcdef");

    std::istringstream short_stream("xy");
    // A size of 4 from a 2-byte stream still gives a 4-byte block: the 2 bytes read come first,
    // the rest are zero, and the stream's fail bit is set.
    h.read_stream(short_stream, 4);
    EXPECT_EQ(h.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h.data()), 4), std::string("xy\0\0", 4));
    EXPECT_TRUE(short_stream.fail());
}

TEST(media_handle, read_copies_only_inside_the_block) {
    struct read_case {
        std::size_t block_size, offset, length;
        bool copied;
    };
    // Cases: 10+5 ends past a 14-byte block, so it is refused; 10+5 ends exactly at 15, so it is
    // copied; a zero-length read at offset 15 is allowed; offset 16 is refused even with zero
    // length; a SIZE_MAX length or offset would wrap if added, and both are refused.
    const std::vector<read_case> cases = {
        {14, 10, 5, false}, {15, 10, 5, true},        {15, 15, 0, true},
        {15, 16, 0, false}, {15, 0, SIZE_MAX, false}, {15, SIZE_MAX, 2, false},
    };
    for (const auto& c : cases) {
        // The block holds 'a', 'b', ..., so offset 10 is 'k' and five bytes read "klmno".
        std::string bytes;
        for (std::size_t i = 0; i < c.block_size; ++i)
            bytes += static_cast<char>('a' + i);
        const media_handle h = handle_of(bytes);
        // The dashes show whether anything was written; a refused read and an accepted zero-length
        // read both leave them untouched.
        char out[8] = "-------";
        EXPECT_EQ(h.read(out, c.offset, c.length), c.copied) << c.block_size << " " << c.offset;
        if (c.copied && c.length == 5) {
            EXPECT_EQ(std::string(out, 5), "klmno");
        } else {
            EXPECT_EQ(std::string(out), "-------");
        }
    }
}

TEST(media_handle, take_copy_and_write) {
    media_handle h;
    h.take(media_block{1, 2, 3});
    EXPECT_EQ(h.size(), 3u);

    const media_block source = {9, 8};
    media_handle copy;
    copy.copy_from(&source);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.data()[0], 9);
    // copy_from gives the handle its own storage, not the source's pointer.
    EXPECT_NE(copy.data(), source.data());
    copy.copy_from(nullptr);
    EXPECT_TRUE(copy.is_null());

    std::ostringstream out;
    h.write_to(out);
    EXPECT_EQ(out.str(), std::string("\1\2\3"));
}

TEST(media_handle, impossible_size_is_a_clear_error) {
    media_handle h(4);
    try {
        h.allocate(SIZE_MAX);
        FAIL() << "allocation of SIZE_MAX bytes succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't allocate enough memory");
    }
    // After the failed allocation, the earlier 4-byte block is gone too.
    EXPECT_TRUE(h.is_null());
}

}  // namespace
