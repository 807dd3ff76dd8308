/*
 * Table-driven tests of the byte and code point converters: each decoder or encoder appends to its
 * output and may throw std::runtime_error, and run captures the error text so each case checks
 * both what was appended before a failure and the message. Decoder cases cover UTF-8 length
 * limits, overlong forms and cut input, UTF-16 byte order marks and surrogates, and the gaps of
 * the 8-bit code pages. Encoder cases cover which code points are dropped and which throw.
 * Round-trip tests then push every defined byte of each 8-bit page, and a spread of code points,
 * through decode and encode.
 */
#include "foundation/codecs.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using decoder = std::function<void(const byte_sequence&, code_point_sequence&)>;
using encoder = std::function<void(const code_point_sequence&, byte_sequence&)>;

// The error text of a conversion, or "" when it succeeded; the output holds what was appended.
template <typename F, typename In, typename Out>
std::string run(const F& convert, const In& in, Out& out) {
    try {
        // Output is passed by reference, so whatever the converter appended before throwing stays
        // visible to the caller.
        convert(in, out);
    } catch (const std::runtime_error& e) {
        // Only std::runtime_error is caught; any other exception propagates out of the test.
        return e.what();
    }
    return "";
}

struct decode_case {
    const char* name;
    decoder convert;
    byte_sequence in;
    code_point_sequence out;  // appended before the error, if any
    std::string error;
};

TEST(codecs, decoders) {
    // Each decoder throws at the first bad sequence and keeps what it appended before; e.g. 41 C3
    // yields 0x41, then "too few chars". UTF-8 here accepts five- and six-byte forms and
    // surrogates, skips FE and FF bytes, and rejects any longer than shortest form: E0 9F BF
    // carries 0x7FF, which fits in two bytes, so it throws. UTF-16 reads big-endian until a mark
    // says otherwise, and drops a trailing odd byte or cut pair without error.
    const std::vector<decode_case> cases = {
        {"utf8 two bytes", utf8_decode, {0xC3, 0xA9}, {0xE9}, ""},
        {"utf8 cut lead", utf8_decode, {0x41, 0xC3}, {0x41}, "too few chars"},
        {"utf8 cut three", utf8_decode, {0xE2, 0x82}, {}, "too few chars"},
        {"utf8 overlong C0", utf8_decode, {0xC0, 0x80}, {}, "transcode sequence"},
        {"utf8 stray continuation", utf8_decode, {0x41, 0x80}, {0x41}, "transcode sequence"},
        {"utf8 overlong E0", utf8_decode, {0xE0, 0x80, 0x80}, {}, "transcode sequence"},
        {"utf8 overlong E0 90 80 (U+0400)", utf8_decode, {0xE0, 0x90, 0x80}, {}, "transcode sequence"},
        {"utf8 overlong E0 9F BF (U+07FF)", utf8_decode, {0xE0, 0x9F, 0xBF}, {}, "transcode sequence"},
        {"utf8 shortest E0 A0 80", utf8_decode, {0xE0, 0xA0, 0x80}, {0x800}, ""},
        {"utf8 overlong F0", utf8_decode, {0xF0, 0x80, 0x80, 0x80}, {}, "transcode sequence"},
        {"utf8 overlong F8", utf8_decode, {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, {}, "transcode sequence"},
        {"utf8 overlong FC", utf8_decode, {0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}, {}, "transcode sequence"},
        {"utf8 bad continuation", utf8_decode, {0xE2, 0x41, 0xAC}, {}, "transcode sequence"},
        {"utf8 FE FF skipped", utf8_decode, {0x41, 0xFF, 0x42, 0xFE}, {0x41, 0x42}, ""},
        {"utf8 euro and emoji",
         utf8_decode,
         {0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
         {0x20AC, 0x1F600},
         ""},
        {"utf8 six bytes", utf8_decode, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, {0x7FFFFFFF}, ""},
        {"utf8 five bytes", utf8_decode, {0xF8, 0x88, 0x80, 0x80, 0x80}, {0x200000}, ""},
        {"utf8 surrogate passes", utf8_decode, {0xED, 0xA0, 0x80}, {0xD800}, ""},
        {"utf16 little-endian mark", utf16_decode, {0xFF, 0xFE, 0x41, 0x00}, {0x41}, ""},
        {"utf16 default big-endian", utf16_decode, {0x00, 0x41}, {0x41}, ""},
        {"utf16 big-endian mark", utf16_decode, {0xFE, 0xFF, 0x00, 0x41}, {0x41}, ""},
        {"utf16 pair", utf16_decode, {0xD8, 0x3D, 0xDE, 0x00}, {0x1F600}, ""},
        {"utf16 cut pair", utf16_decode, {0x00, 0x41, 0xD8, 0x3D}, {0x41}, ""},
        {"utf16 lone low", utf16_decode, {0x00, 0x41, 0xDC, 0x00}, {0x41}, "transcode sequence"},
        {"utf16 high then non-low", utf16_decode, {0xD8, 0x3D, 0x00, 0x41}, {}, "transcode sequence"},
        {"utf16 odd byte", utf16_decode, {0x00, 0x41, 0x42}, {0x41}, ""},
        {"utf16 switch back",
         utf16_decode,
         {0xFF, 0xFE, 0x41, 0x00, 0xFE, 0xFF, 0x00, 0x42},
         {0x41, 0x42},
         ""},
        {"cp1252 euro",
         cp1252_decode,
         {0x80, 0x99, 0x9F, 0xA0, 0xFF},
         {0x20AC, 0x2122, 0x178, 0xA0, 0xFF},
         ""},
        {"cp1252 81", cp1252_decode, {0x41, 0x81}, {0x41}, "transcode sequence"},
        {"cp1252 8D", cp1252_decode, {0x8D}, {}, "transcode sequence"},
        {"cp1252 8F", cp1252_decode, {0x8F}, {}, "transcode sequence"},
        {"cp1252 90", cp1252_decode, {0x90}, {}, "transcode sequence"},
        {"cp1252 9D", cp1252_decode, {0x9D}, {}, "transcode sequence"},
        {"mac DB BD",
         mac_roman_decode,
         {0xDB, 0xBD, 0x80, 0xFF, 0x41},
         {0xA4, 0x2126, 0xC4, 0x2C7, 0x41},
         ""},
        {"mac F0", mac_roman_decode, {0x41, 0xF0}, {0x41}, "transcode sequence"},
        {"latin1", latin1_decode, {0x00, 0x80, 0xE9, 0xFF}, {0x00, 0x80, 0xE9, 0xFF}, ""},
        {"latin2",
         latin2_decode,
         {0x41, 0x9F, 0xA0, 0xA1, 0xB9, 0xFF},
         {0x41, 0x9F, 0xA0, 0x104, 0x161, 0x2D9},
         ""},
    };
    for (const auto& c : cases) {
        // out starts empty so the comparison sees only what this case appended.
        code_point_sequence out = {};
        EXPECT_EQ(run(c.convert, c.in, out), c.error) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

struct encode_case {
    const char* name;
    encoder convert;
    code_point_sequence in;
    byte_sequence out;
    std::string error;
};

TEST(codecs, encoders) {
    // Latin-1, latin2, UTF-8 and UTF-16 drop points they cannot write, while cp1252 throws; mac
    // roman writes 0x100 as 00 and 0xF8FF as FF. UTF-16 writes the big-endian mark FE FF before
    // its first unit, and writes nothing at all, not even the mark, when every point is dropped,
    // as for FFFE, surrogates and anything above 10FFFF.
    const std::vector<encode_case> cases = {
        {"utf8 lengths",
         utf8_encode,
         {0x41, 0xE9, 0x20AC, 0x1F600},
         {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
         ""},
        {"utf8 five and six",
         utf8_encode,
         {0x200000, 0x7FFFFFFF},
         {0xF8, 0x88, 0x80, 0x80, 0x80, 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
         ""},
        {"utf8 too large dropped", utf8_encode, {0x80000000, 0x41}, {0x41}, ""},
        {"utf16 mark first", utf16_encode, {0x41}, {0xFE, 0xFF, 0x00, 0x41}, ""},
        {"utf16 pair", utf16_encode, {0x1F600}, {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, ""},
        {"utf16 nothing writable", utf16_encode, {0xFFFE, 0xD800, 0xDFFF, 0x110000}, {}, ""},
        {"utf16 dropped in between",
         utf16_encode,
         {0x41, 0xDC00, 0x42},
         {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42},
         ""},
        {"cp1252 table",
         cp1252_encode,
         {0x2022, 0x2122, 0x20AC, 0x41, 0xE9, 0x152, 0x2DC, 0x203A},
         {0x95, 0x99, 0x80, 0x41, 0xE9, 0x8C, 0x98, 0x9B},
         ""},
        {"cp1252 unmappable", cp1252_encode, {0x41, 0x100}, {0x41}, "transcode sequence"},
        {"cp1252 C1 control", cp1252_encode, {0x81}, {}, "transcode sequence"},
        {"cp1252 range gap", cp1252_encode, {0x2015}, {}, "transcode sequence"},
        {"mac low bits",
         mac_roman_encode,
         {0x100, 0xA4, 0x2126, 0xF8FF, 0x41},
         {0x00, 0xDB, 0xBD, 0xFF, 0x41},
         ""},
        {"latin1 drops", latin1_encode, {0x41, 0x100, 0xFF}, {0x41, 0xFF}, ""},
        {"latin2 maps and drops",
         latin2_encode,
         {0x41, 0x9F, 0x104, 0xE9, 0xE0, 0x2D9, 0x20AC},
         {0x41, 0x9F, 0xA1, 0xE9, 0xFF},
         ""},
    };
    for (const auto& c : cases) {
        byte_sequence out;
        EXPECT_EQ(run(c.convert, c.in, out), c.error) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// Every byte an 8-bit code page defines comes back through its encoder unchanged.
TEST(codecs, single_byte_round_trips) {
    struct page {
        const char* name;
        decoder decode;
        encoder encode;
        // Bytes the page leaves undefined, which its decoder rejects, so the loop skips them.
        std::vector<int> undefined;
    };
    const std::vector<page> pages = {
        {"latin1", latin1_decode, latin1_encode, {}},
        {"latin2", latin2_decode, latin2_encode, {}},
        {"mac roman", mac_roman_decode, mac_roman_encode, {0xF0}},
        {"cp1252", cp1252_decode, cp1252_encode, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
    };
    for (const auto& p : pages) {
        for (int b = 0; b < 256; ++b) {
            if (std::find(p.undefined.begin(), p.undefined.end(), b) != p.undefined.end()) continue;
            code_point_sequence points;
            p.decode({static_cast<std::uint8_t>(b)}, points);
            // ASSERT stops the test at the first byte that does not decode to exactly one code
            // point, since encoding it back would then prove nothing.
            ASSERT_EQ(points.size(), 1u) << p.name << " " << b;
            byte_sequence back;
            p.encode(points, back);
            EXPECT_EQ(back, byte_sequence{static_cast<std::uint8_t>(b)}) << p.name << " byte " << b;
        }
    }
}

TEST(codecs, unicode_round_trips) {
    // Samples sit on each UTF-8 length boundary from one to six bytes, e.g. 0x7FF is the last
    // two-byte value and 0x800 the first three-byte one; 0x1FFFFF and 0x200000 mark the
    // four-to-five step, 0x3FFFFFF and 0x4000000 the five-to-six step.
    const code_point_sequence samples = {0x0,       0x7F,      0x80,      0x7FF,    0x800,
                                         0xFFFD,    0x10000,   0x10FFFF,  0x1FFFFF, 0x200000,
                                         0x3FFFFFF, 0x4000000, 0x7FFFFFFF};
    byte_sequence utf8;
    utf8_encode(samples, utf8);
    code_point_sequence back;
    utf8_decode(utf8, back);
    EXPECT_EQ(back, samples);

    // UTF-16 samples avoid surrogates and FFFE, which the encoder drops; 0x10000 and 0x10FFFF need
    // surrogate pairs, and the decoder reads the leading FE FF as a mark, not a code point.
    const code_point_sequence bmp_and_pairs = {0x41, 0xFFFD, 0xFEFF + 1, 0x10000, 0x10FFFF, 0xE000};
    byte_sequence utf16;
    utf16_encode(bmp_and_pairs, utf16);
    code_point_sequence back16;
    utf16_decode(utf16, back16);
    EXPECT_EQ(back16, bmp_and_pairs);
}

TEST(codecs, converters_append_to_existing_output) {
    code_point_sequence points = {0x1};
    // The 0x1 placed before the call stays first, so decoders append rather than clear.
    utf8_decode({0x41}, points);
    EXPECT_EQ(points, (code_point_sequence{0x1, 0x41}));
    byte_sequence bytes = {0x7};
    // The mark FE FF follows the byte already present, so utf16_encode writes it on each call
    // rather than once per output.
    utf16_encode({0x41}, bytes);
    EXPECT_EQ(bytes, (byte_sequence{0x7, 0xFE, 0xFF, 0x00, 0x41}));
}

}  // namespace
