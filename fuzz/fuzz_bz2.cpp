// Decodes arbitrary bytes as a bz2 stream, fed in pieces whose size the first byte picks.
#include "store/bz2_stream.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <streambuf>

namespace {

// Counts decoded bytes without keeping them.
class counting_buffer : public std::streambuf {
  public:
    std::uint64_t count_ = 0;

  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count_ += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count_;
        return traits_type::not_eof(c);
    }
};

constexpr std::uint64_t output_cap = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 4 == 0   ? 1
                              : data[0] % 4 == 1 ? 1024
                              : data[0] % 4 == 2 ? 4093
                                                 : 65536;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    counting_buffer buffer;
    std::ostream out(&buffer);
    try {
        bz2_sink sink(out, output_cap);
        for (std::size_t i = 0; i < n; i += piece) {
            const std::size_t len = piece < n - i ? piece : n - i;
            if (piece == 1) {
                sink.put(bytes[i]);
            } else {
                sink.write(bytes + i, len);
            }
        }
        sink.finish();
        if (n > 0 && !sink.at_end()) __builtin_trap();
    } catch (const std::runtime_error&) {
        // Damaged input must end here, with a clear error.
    }
    if (buffer.count_ > output_cap) __builtin_trap();
    return 0;
}
