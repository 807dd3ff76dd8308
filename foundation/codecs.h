// Converters between byte sequences and Unicode code points: UTF-8, UTF-16, Windows-1252, ISO-8859-1,
// ISO-8859-2 and Mac OS Roman. Each appends to its output and stops at the first error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using byte_sequence = std::vector<std::uint8_t>;
using code_point_sequence = std::vector<std::uint32_t>;

// Failures are std::runtime_error: "transcode sequence" for invalid or unmappable input, "too few chars"
// for a UTF-8 sequence cut off by the end of the input. What was appended before an error stays.

void latin1_decode(const byte_sequence& in, code_point_sequence& out);
// Code points above 255 are dropped.
void latin1_encode(const code_point_sequence& in, byte_sequence& out);
void latin2_decode(const byte_sequence& in, code_point_sequence& out);
// Code points without an ISO-8859-2 byte are dropped.
void latin2_encode(const code_point_sequence& in, byte_sequence& out);
// Mac OS Roman before the euro sign: DB is U+00A4, BD is U+2126, F0 is undefined.
void mac_roman_decode(const byte_sequence& in, code_point_sequence& out);
// Code points the table does not hold are written as their low 8 bits.
void mac_roman_encode(const code_point_sequence& in, byte_sequence& out);
// 1- to 6-byte sequences; lead bytes FE and FF are skipped.
void utf8_decode(const byte_sequence& in, code_point_sequence& out);
void utf8_encode(const code_point_sequence& in, byte_sequence& out);
// The length of the strict UTF-8 sequence at `at` (shortest form, no surrogate, nothing above U+10FFFF) with
// its code point in `cp`; 0 when the bytes there begin no such sequence.
std::size_t strict_utf8_at(const std::string& text, std::size_t at, std::uint32_t& cp);
// The text with each byte that begins no strict UTF-8 sequence replaced by U+FFFD.
std::string utf8_with_replacements(const std::string& text);
// Big-endian unless a byte-order mark says otherwise; a last odd byte is ignored.
void utf16_decode(const byte_sequence& in, code_point_sequence& out);
// Big-endian with a leading byte-order mark (none when nothing is written).
void utf16_encode(const code_point_sequence& in, byte_sequence& out);
void cp1252_decode(const byte_sequence& in, code_point_sequence& out);
void cp1252_encode(const code_point_sequence& in, byte_sequence& out);
