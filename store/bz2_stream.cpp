#include "store/bz2_stream.h"

#include <stdexcept>

namespace {
constexpr int failed_code = BZ_DATA_ERROR;
}

bz2_sink::bz2_sink(std::ostream& target, std::uint64_t output_cap)
    : target_(target), output_cap_(output_cap) {
    code_ = BZ2_bzDecompressInit(&stream_, 0, 0);
    // Without a decoder every body would come out empty and look like success.
    if (code_ != BZ_OK) throw std::runtime_error("can't start bz2 decoder");
    initialised_ = true;
}

bz2_sink::~bz2_sink() {
    try {
        pump();
    } catch (...) {
        // A destructor can't report; finish() is where failures reach the caller.
    }
    if (initialised_) BZ2_bzDecompressEnd(&stream_);
}

void bz2_sink::fail(const char* text) {
    code_ = failed_code;
    input_used_ = 0;
    throw std::runtime_error(text);
}

void bz2_sink::pump() {
    const std::size_t used = input_used_;
    input_used_ = 0;
    decode(input_.data(), used);
}

void bz2_sink::write(const char* data, std::size_t size) {
    if (size == 0) return;
    pump();
    decode(data, size);
}

void bz2_sink::finish() {
    pump();
    if (code_ == failed_code || (fed_ && code_ != BZ_STREAM_END)) fail("bad bz2 stream");
}

// Parallel compressors and plain concatenation write one stream after another: each end marker is followed
// either by the next stream or by the end of the body. Anything else after a stream is damage.
void bz2_sink::next_stream() {
    BZ2_bzDecompressEnd(&stream_);
    initialised_ = false;
    stream_ = bz_stream{};
    code_ = BZ2_bzDecompressInit(&stream_, 0, 0);
    if (code_ != BZ_OK) fail("can't start bz2 decoder");
    initialised_ = true;
}

void bz2_sink::decode(const char* data, std::size_t size) {
    if (size == 0) return;
    fed_ = true;
    if (code_ == failed_code) return;
    char* next = const_cast<char*>(data);
    while (size > 0) {
        if (code_ == BZ_STREAM_END) next_stream();
        // libbzip2 counts input in unsigned int; feed very large runs in slices.
        const unsigned slice = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        stream_.next_in = next;
        stream_.avail_in = slice;
        bool output_full = false;
        while (stream_.avail_in > 0 || output_full) {
            if (code_ == BZ_STREAM_END) {
                // The rest of this slice belongs to the next stream.
                char* at = stream_.next_in;
                const unsigned rest = stream_.avail_in;
                next_stream();
                stream_.next_in = at;
                stream_.avail_in = rest;
            }
            stream_.next_out = output_.data();
            stream_.avail_out = static_cast<unsigned>(output_.size());
            const unsigned in_before = stream_.avail_in;
            code_ = BZ2_bzDecompress(&stream_);
            if (code_ != BZ_OK && code_ != BZ_STREAM_END) fail("bad bz2 stream");
            const std::size_t produced = output_.size() - stream_.avail_out;
            if (produced > output_cap_ - output_total_) fail("bz2 output too large");
            output_total_ += produced;
            target_.write(output_.data(), static_cast<std::streamsize>(produced));
            if (!target_) fail("can't write decoded bz2 data");
            // An ended stream has given all its output.
            output_full = code_ != BZ_STREAM_END && stream_.avail_out == 0;
            // A call that neither takes input nor gives output would never end the loop.
            if (produced == 0 && stream_.avail_in > 0 && stream_.avail_in == in_before)
                fail("bad bz2 stream");
        }
        next += slice;
        size -= slice;
    }
}
