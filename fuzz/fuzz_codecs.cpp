// Runs every codec over arbitrary bytes and checks the round trips that must hold.
#include "foundation/codecs.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace {

// Runs one conversion and reports whether it finished; a std::runtime_error, the way a codec
// refuses input, becomes false, while any other exception still reaches the fuzzer.
template <typename F, typename In, typename Out>
bool converts(F convert, const In& in, Out& out) {
    try {
        convert(in, out);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const byte_sequence bytes(data, data + size);

    code_point_sequence points;
    // Only input the decoder accepts is held to the round trip; refused input just has to end in
    // an error.
    if (converts(utf8_decode, bytes, points)) {
        // Valid UTF-8 comes back byte for byte, less the skipped FE and FF bytes.
        byte_sequence back;
        utf8_encode(points, back);
        byte_sequence expected;
        // The expected bytes are the input in order with every byte from 0xFE up dropped, so 41 FE
        // 42 must come back as 41 42.
        for (std::uint8_t b : bytes)
            if (b < 0xFE) expected.push_back(b);
        if (back != expected) __builtin_trap();
    }
    using decoder = void (*)(const byte_sequence&, code_point_sequence&);
    using encoder = void (*)(const code_point_sequence&, byte_sequence&);
    // Each single-byte page is paired with its own encoder: once its decoder accepts the input,
    // encoding must succeed and give back exactly the input bytes.
    const std::pair<decoder, encoder> pages[] = {{cp1252_decode, cp1252_encode},
                                                 {mac_roman_decode, mac_roman_encode},
                                                 {latin2_decode, latin2_encode},
                                                 {latin1_decode, latin1_encode}};
    for (const auto& [decode, encode] : pages) {
        code_point_sequence decoded;
        if (!converts(decode, bytes, decoded)) continue;
        byte_sequence back;
        if (!converts(encode, decoded, back) || back != bytes) __builtin_trap();
    }
    code_point_sequence utf16;
    // UTF-16 decoding of the raw bytes runs only to catch crashes; neither its success nor its
    // result is checked.
    converts(utf16_decode, bytes, utf16);

    // The same bytes read as code points for the encoders.
    code_point_sequence wide;
    // Each whole group of four bytes becomes one little-endian 32-bit value, so 41 00 00 00 gives
    // 0x41; a trailing one to three bytes are dropped.
    for (std::size_t i = 0; i + 4 <= size; i += 4)
        wide.push_back(std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                       std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
    byte_sequence out;
    utf8_encode(wide, out);
    code_point_sequence again;
    // Whatever utf8_encode writes for these values, even ones far beyond any code point, must
    // decode again without an error.
    if (!converts(utf8_decode, out, again)) __builtin_trap();
    out.clear();
    utf16_encode(wide, out);
    again.clear();
    // The same holds for UTF-16: its own output must always decode.
    if (!converts(utf16_decode, out, again)) __builtin_trap();
    for (const auto& [decode, encode] : pages) {
        out.clear();
        // The page encoders may refuse code points outside their page, so only crashes count here.
        converts(encode, wide, out);
    }
    return 0;
}
