/*
 * Tests bz2_sink, a push decoder that takes bz2 bytes one at a time or in pieces and writes the
 * plain text to an output stream. Inputs come from libbzip2's one-shot compressor and are fed in
 * many piece sizes, so stream and batch boundaries fall anywhere. The tests cover concatenated
 * streams, trailing bytes, damaged and cut input, the output cap and destruction before finish.
 * Each failure is expected as a std::runtime_error with one of two messages.
 */
#include "store/bz2_stream.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string compress(const std::string& plain, int block_size_100k = 1) {
    // Room for the input plus 1% plus 600 bytes, libbzip2's bound for compressed output; 3000
    // plain bytes get 3630.
    unsigned int size = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string packed(size, '\0');
    // Verbosity 0 and work factor 0 (the library default). size goes in as the buffer's room and
    // comes back as the compressed length.
    const int rc = BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(plain.data()),
                                            static_cast<unsigned int>(plain.size()), block_size_100k, 0, 0);
    if (rc != BZ_OK) throw std::runtime_error("test compression failed");
    packed.resize(size);
    return packed;
}

// Text that compresses but spans several 100k blocks.
std::string sample_text(std::size_t size) {
    // The fixed seed makes the text identical on every run. The random byte after each row keeps
    // it from compressing so well that it fits one block.
    std::mt19937 random(7);
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        text += "<row id=\"" + std::to_string(random() % 100000) + "\" name=\"station\"/>\n";
        text += static_cast<char>(random() & 0xFF);
    }
    text.resize(size);
    return text;
}

// bytes_put calls put once per byte; pieces_written hands whole pieces to write.
enum class feed { bytes_put, pieces_written };

std::string decode(const std::string& packed, std::size_t piece, feed how,
                   std::uint64_t cap = bz2_sink::default_output_cap) {
    std::ostringstream out;
    bz2_sink sink(out, cap);
    for (std::size_t i = 0; i < packed.size(); i += piece) {
        // The last piece is shorter: 2500 bytes in pieces of 1024 go in as 1024, 1024 and 452.
        const std::size_t n = std::min(piece, packed.size() - i);
        if (how == feed::bytes_put) {
            for (std::size_t k = 0; k < n; ++k)
                sink.put(packed[i + k]);
        } else {
            sink.write(packed.data() + i, n);
        }
    }
    sink.finish();
    // An empty body holds no stream, so it cannot reach a stream end.
    EXPECT_TRUE(packed.empty() || sink.at_end());
    return out.str();
}

// Returns the message, or "no error", so the tests can compare plain strings.
std::string error_of(const std::string& packed, std::size_t piece,
                     std::uint64_t cap = bz2_sink::default_output_cap) {
    try {
        decode(packed, piece, feed::pieces_written, cap);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(bz2_sink, decodes_whatever_the_piece_size) {
    const std::vector<std::string> plains = {std::string(), "x", sample_text(3000), sample_text(350000)};
    // 1023, 1024 and 1025 straddle the 1024-byte batch that put collects (see
    // not_bz2_fails_on_first_full_batch). 1 << 22 exceeds every input, so the body goes in with a
    // single write.
    const std::vector<std::size_t> pieces = {1, 7, 1023, 1024, 1025, 65536, 1 << 22};
    for (const auto& plain : plains) {
        const std::string packed = compress(plain);
        for (std::size_t piece : pieces) {
            EXPECT_EQ(decode(packed, piece, feed::pieces_written), plain)
                << plain.size() << " bytes in pieces of " << piece;
        }
        EXPECT_EQ(decode(packed, 1, feed::bytes_put), plain) << plain.size() << " bytes put one by one";
    }
}

TEST(bz2_sink, highly_compressible_output_is_drained_completely) {
    // A few dozen input bytes expand to megabytes: the decoder must be drained, not just fed.
    const std::string plain(5'000'000, 'z');
    const std::string packed = compress(plain, 9);
    // Guards the premise that a tiny input expands to megabytes.
    ASSERT_LT(packed.size(), 1024u);
    EXPECT_EQ(decode(packed, 1, feed::bytes_put), plain);
    EXPECT_EQ(decode(packed, 65536, feed::pieces_written), plain);
}

TEST(bz2_sink, empty_body_gives_nothing_and_no_error) {
    EXPECT_EQ(decode(std::string(), 1, feed::pieces_written), "");
    std::ostringstream out;
    { bz2_sink sink(out); }
    EXPECT_EQ(out.str(), "");
}

TEST(bz2_sink, concatenated_streams_decode_whole_in_any_batch) {
    const std::string a = sample_text(5000), b = sample_text(350000), c = "tail";
    struct joined_case {
        const char* name;
        std::string packed;
        std::string plain;
    };
    const std::vector<joined_case> cases = {
        {"two streams", compress(a) + compress(b), a + b},
        {"three streams, one empty", compress(a) + compress(std::string()) + compress(c), a + c},
        {"different block sizes", compress(b, 9) + compress(a, 1), b + a},
    };
    for (const auto& j : cases) {
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{1024}, std::size_t{65536}, std::size_t{1} << 22})
            EXPECT_EQ(decode(j.packed, piece, feed::pieces_written), j.plain) << j.name << " in " << piece;
        EXPECT_EQ(decode(j.packed, 1, feed::bytes_put), j.plain) << j.name << " put one by one";
    }
}

// Whatever follows a complete stream must itself be a complete stream; even the bare start of a
// header counts as damage.
TEST(bz2_sink, bytes_after_the_last_stream_that_are_not_a_stream_are_damage) {
    const std::string good = compress(sample_text(5000));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text", good + "trailing bytes that are not bz2"},
        {"one byte", good + "x"},
        {"the start of a stream", good + "BZh9"},
        {"a second stream cut short", good + good.substr(0, good.size() - 20)},
    };
    for (const auto& [name, packed] : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{1024}, std::size_t{65536}})
            EXPECT_EQ(error_of(packed, piece), "bad bz2 stream") << name << " in pieces of " << piece;
    }
}

TEST(bz2_sink, hostile_streams_fail_with_a_clear_error) {
    const std::string good = compress(sample_text(300000));
    std::string bad_block = good;
    // Flipping bits in the middle of the compressed data breaks a block and its check.
    bad_block[bad_block.size() / 2] ^= 0x55;
    std::string bad_header = good;
    bad_header[3] = '0';  // block size digit out of range
    struct hostile_case {
        const char* name;
        std::string packed;
        std::string error;
    };
    const std::vector<hostile_case> cases = {
        {"not bz2 at all", std::string(2000, 'x'), "bad bz2 stream"},
        {"damaged block", bad_block, "bad bz2 stream"},
        {"damaged header", bad_header, "bad bz2 stream"},
        {"cut short", good.substr(0, good.size() - 20), "bad bz2 stream"},
        {"cut after the magic", good.substr(0, 4), "bad bz2 stream"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{65536}})
            EXPECT_EQ(error_of(c.packed, piece), c.error) << c.name << " in pieces of " << piece;
    }
}

TEST(bz2_sink, output_cap_stops_a_decompression_bomb) {
    const std::string packed = compress(std::string(20'000'000, '\0'), 9);
    EXPECT_EQ(error_of(packed, 65536, 1'000'000), "bz2 output too large");

    std::ostringstream out;
    bz2_sink sink(out, 1'000'000);
    EXPECT_THROW(sink.write(packed.data(), packed.size()), std::runtime_error);
    // Output stops at the cap instead of running on.
    EXPECT_LE(out.str().size(), 1'000'000u);
    EXPECT_THROW(sink.finish(), std::runtime_error);  // a failed sink stays failed
}

TEST(bz2_sink, not_bz2_fails_on_first_full_batch) {
    std::ostringstream out;
    bz2_sink sink(out);
    // put collects bytes: 1023 of them pass without decoding, and the 1024th completes a batch
    // whose decoding fails.
    for (int i = 0; i < 1023; ++i)
        sink.put('x');
    EXPECT_THROW(sink.put('x'), std::runtime_error);
}

TEST(bz2_sink, destructor_of_unfinished_sink_does_not_throw) {
    const std::string packed = compress(sample_text(10000));
    std::ostringstream out;
    {
        // Only half the stream goes in and finish is never called; leaving the scope must not
        // throw.
        bz2_sink sink(out);
        sink.write(packed.data(), packed.size() / 2);
    }
    EXPECT_LT(out.str().size(), 10000u);
}

}  // namespace
