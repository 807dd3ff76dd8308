// Streaming bz2 decoding: compressed bytes are fed in as they arrive and the plain bytes are written to
// the caller's stream at once, so neither form of the file is held in memory.
#pragma once

#include <bzlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

// Errors are std::runtime_error: "bad bz2 stream" for damaged or unfinished data, "bz2 output too large"
// when the decoded size passes the cap.
class bz2_sink {
  public:
    // Decoded output beyond this many bytes is refused unless the caller gives its own cap.
    static constexpr std::uint64_t default_output_cap = std::uint64_t{1} << 30;

    explicit bz2_sink(std::ostream& target, std::uint64_t output_cap = default_output_cap);
    // Decodes what is still buffered but can't report a failure: call finish() to learn of one.
    ~bz2_sink();
    bz2_sink(const bz2_sink&) = delete;
    bz2_sink& operator=(const bz2_sink&) = delete;

    void put(char byte) {
        input_[input_used_++] = byte;
        if (input_used_ == input_.size()) pump();
    }
    // Feeds a whole run of bytes; the same result as put() for each byte, without the copying.
    void write(const char* data, std::size_t size);
    // Decodes the buffered input.
    void pump();
    // Decodes the rest and checks that the compressed stream ended with its end-of-stream marker.
    // A sink that was fed nothing finishes without error (an empty body).
    void finish();

    // True when the bytes fed so far end exactly with a stream's end marker. Bytes after a marker start
    // another stream, as in a concatenation of compressed files; bytes that are not one are damage.
    bool at_end() const { return code_ == BZ_STREAM_END; }
    std::uint64_t output_size() const { return output_total_; }

  private:
    void decode(const char* data, std::size_t size);
    void next_stream();
    [[noreturn]] void fail(const char* text);

    std::ostream& target_;
    bz_stream stream_{};
    int code_ = BZ_OK;
    bool initialised_ = false;
    bool fed_ = false;
    std::array<char, 1024> input_{};
    std::size_t input_used_ = 0;
    std::array<char, 2048> output_{};
    std::uint64_t output_cap_;
    std::uint64_t output_total_ = 0;
};
