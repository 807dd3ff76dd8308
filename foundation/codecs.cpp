/*
 * Converts between bytes and Unicode code points for six encodings, appending to the caller's
 * vector. The single-byte codecs decode through tables of their high bytes and encode through
 * inverse tables built from those same tables at compile time, so both directions share one
 * mapping. Bad input throws and leaves what was already appended. strict_utf8_at and
 * utf8_with_replacements report bad input by a zero length or a replacement character instead of
 * throwing.
 */
#include "foundation/codecs.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

// Throws the message the header documents for invalid or unmappable input; being noreturn, it can
// end a branch that would otherwise need a value.
[[noreturn]] void transcode_error() {
    throw std::runtime_error("transcode sequence");
}

// ISO-8859-2, bytes A0 to FF.
constexpr std::array<std::uint16_t, 96> latin2_high = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Mac OS Roman, bytes 80 to FF; 0 marks the undefined byte F0.
constexpr std::array<std::uint16_t, 128> mac_roman_high = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0x0000, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Windows-1252, bytes 80 to 9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<std::uint16_t, 32> cp1252_high = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// Code point -> byte for a table of high bytes, sorted for binary search.
template <std::size_t N>
struct inverse_table {
    std::array<std::pair<std::uint32_t, std::uint8_t>, N> entries{};
    std::size_t size = 0;

    // Zero entries are skipped, so a byte a table marks undefined can never come out of an
    // encoder; only the filled prefix is sorted by code point, and entries past size stay unused.
    constexpr inverse_table(const std::array<std::uint16_t, N>& table, unsigned first_byte) {
        for (std::size_t i = 0; i < N; ++i) {
            if (table[i] != 0) entries[size++] = {table[i], static_cast<std::uint8_t>(first_byte + i)};
        }
        std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size));
    }

    // The byte for a code point, or -1 when the table has none.
    int find(std::uint32_t code_point) const {
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(size);
        // Searching with {code_point, 0} lands on the first pair for that code point, because no
        // byte sorts below 0.
        const auto it =
            std::lower_bound(entries.begin(), end, std::pair<std::uint32_t, std::uint8_t>{code_point, 0});
        return it != end && it->first == code_point ? it->second : -1;
    }
};

constexpr inverse_table<96> latin2_inverse(latin2_high, 0xA0);
constexpr inverse_table<128> mac_roman_inverse(mac_roman_high, 0x80);
constexpr inverse_table<32> cp1252_inverse(cp1252_high, 0x80);

void put_utf16_unit(std::uint32_t unit, byte_sequence& out) {
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
}

}  // namespace

void latin1_decode(const byte_sequence& in, code_point_sequence& out) {
    out.insert(out.end(), in.begin(), in.end());
}

void latin1_encode(const code_point_sequence& in, byte_sequence& out) {
    for (std::uint32_t c : in)
        if (c < 256) out.push_back(static_cast<std::uint8_t>(c));
}

void latin2_decode(const byte_sequence& in, code_point_sequence& out) {
    // Bytes below A0 are the same as in Latin-1; the table gives the rest.
    for (std::uint8_t b : in)
        out.push_back(b < 0xA0 ? b : latin2_high[b - 0xA0]);
}

void latin2_encode(const code_point_sequence& in, byte_sequence& out) {
    for (std::uint32_t c : in) {
        // Code points from A0 up that Latin-2 lacks fall through both branches and are dropped
        // without error, unlike cp1252_encode, which throws.
        if (c < 0xA0) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (const int b = latin2_inverse.find(c); b >= 0) {
            out.push_back(static_cast<std::uint8_t>(b));
        }
    }
}

void mac_roman_decode(const byte_sequence& in, code_point_sequence& out) {
    for (std::uint8_t b : in) {
        if (b < 0x80) {
            out.push_back(b);
            continue;
        }
        // A zero entry marks the undefined byte, which throws instead of decoding to U+0000.
        const std::uint16_t c = mac_roman_high[b - 0x80];
        if (c == 0) transcode_error();
        out.push_back(c);
    }
}

void mac_roman_encode(const code_point_sequence& in, byte_sequence& out) {
    for (std::uint32_t c : in) {
        // ASCII skips the search; a code point the table lacks is truncated, so U+10041, above any
        // 16-bit entry, is written as byte 41.
        const int b = c < 0x80 ? -1 : mac_roman_inverse.find(c);
        out.push_back(static_cast<std::uint8_t>(b >= 0 ? static_cast<std::uint32_t>(b) : c & 0xFF));
    }
}

void utf8_decode(const byte_sequence& in, code_point_sequence& out) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const std::uint8_t lead = in[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Lead bytes FE and FF are skipped without error.
        if (lead >= 0xFE) {
            ++i;
            continue;
        }
        // Continuation bytes 80..BF cannot lead, and C0 or C1 could only start an overlong
        // two-byte form, so all of these throw.
        if (lead < 0xC2) transcode_error();
        std::size_t length;
        std::uint32_t code_point;
        // The marker bits of the lead are masked off: for E9 the length is 3 and the first payload
        // bits are 9.
        if (lead < 0xE0) {
            length = 2, code_point = lead & 0x1F;
        } else if (lead < 0xF0) {
            length = 3, code_point = lead & 0x0F;
        } else if (lead < 0xF8) {
            length = 4, code_point = lead & 0x07;
        } else if (lead < 0xFC) {
            length = 5, code_point = lead & 0x03;
        } else {
            length = 6, code_point = lead & 0x01;
        }
        // Checked before any trailing byte is read, so the loop never indexes past the input.
        if (n - i < length) throw std::runtime_error("too few chars");
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = in[i + k];
            if ((next & 0xC0) != 0x80) transcode_error();
            // Each continuation adds 6 bits: E9 80 81 gives ((9 << 6 | 0) << 6) | 1 = U+9001.
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Overlong forms: the shortest form must be used.
        const std::uint8_t second = in[i + 1];
        // For three bytes and more the lead alone cannot prove an overlong form, so the second
        // byte is checked too: E0 80 80 would otherwise decode to U+0000.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF8 && second < 0x88) || (lead == 0xFC && second < 0x84))
            transcode_error();
        out.push_back(code_point);
        i += length;
    }
}

void utf8_encode(const code_point_sequence& in, byte_sequence& out) {
    for (std::uint32_t c : in) {
        int trailing;
        std::uint8_t marker;
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        } else if (c < 0x800) {
            trailing = 1, marker = 0xC0;
        } else if (c < 0x10000) {
            trailing = 2, marker = 0xE0;
        } else if (c < 0x200000) {
            trailing = 3, marker = 0xF0;
        } else if (c < 0x4000000) {
            trailing = 4, marker = 0xF8;
        } else if (c <= 0x7FFFFFFF) {
            trailing = 5, marker = 0xFC;
        } else {
            // Values above 7FFFFFFF have no form even in the six-byte scheme and are dropped.
            continue;
        }
        // The marker shares the lead byte with the top payload bits: U+00E9 has one trailing byte,
        // giving C0 | 3 = C3, then 80 | 29 = A9.
        out.push_back(static_cast<std::uint8_t>(marker | (c >> (6 * trailing))));
        for (int k = trailing - 1; k >= 0; --k)
            out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> (6 * k)) & 0x3F)));
    }
}

void utf16_decode(const byte_sequence& in, code_point_sequence& out) {
    bool big_endian = true;
    const std::size_t n = in.size();
    auto unit_at = [&](std::size_t i) -> std::uint32_t {
        return big_endian ? (std::uint32_t{in[i]} << 8) | in[i + 1] : (std::uint32_t{in[i + 1]} << 8) | in[i];
    };
    std::size_t i = 0;
    while (n - i >= 2) {
        const std::uint32_t unit = unit_at(i);
        // A mark in the current order is consumed; read in the swapped order it appears as FFFE,
        // so bytes FF FE at the start switch everything after them to little-endian, and a later
        // FFFE flips the order again.
        if (unit == 0xFEFF) {
            i += 2;
        } else if (unit == 0xFFFE) {
            big_endian = !big_endian;
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            transcode_error();
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate with fewer than two whole units left ends decoding quietly, with no
            // output and no error.
            if (n - i < 4) return;
            const std::uint32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) transcode_error();
            // Ten bits come from each half: D83D DE00 gives 3D * 400 + 200 + 10000 = U+1F600.
            out.push_back((unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000);
            i += 4;
        } else {
            out.push_back(unit);
            i += 2;
        }
    }
}

void utf16_encode(const code_point_sequence& in, byte_sequence& out) {
    bool marked = false;
    for (std::uint32_t c : in) {
        // FFFE would read back as a swapped mark in utf16_decode, and surrogates and values above
        // 10FFFF have no UTF-16 form, so all are dropped.
        if (c == 0xFFFE || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) continue;
        // The mark goes out just before the first unit, so input with nothing encodable writes no
        // bytes at all.
        if (!marked) {
            put_utf16_unit(0xFEFF, out);
            marked = true;
        }
        if (c < 0x10000) {
            put_utf16_unit(c, out);
        } else {
            // U+1F600 gives D800 + (F600 >> 10) = D83D, then DC00 + 200 = DE00; masking c itself
            // equals masking c - 10000 because 10000 is a multiple of 400.
            put_utf16_unit(0xD800 + ((c - 0x10000) >> 10), out);
            put_utf16_unit(0xDC00 + (c & 0x3FF), out);
        }
    }
}

void cp1252_decode(const byte_sequence& in, code_point_sequence& out) {
    for (std::uint8_t b : in) {
        // Bytes A0..FF coincide with Latin-1, so only 80..9F need the table.
        if (b < 0x80 || b >= 0xA0) {
            out.push_back(b);
            continue;
        }
        const std::uint16_t c = cp1252_high[b - 0x80];
        if (c == 0) transcode_error();
        out.push_back(c);
    }
}

void cp1252_encode(const code_point_sequence& in, byte_sequence& out) {
    for (std::uint32_t c : in) {
        // Code points 80..9F do not take this path; they go to the inverse search, which throws
        // when it holds no byte for them.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        const int b = cp1252_inverse.find(c);
        if (b < 0) transcode_error();
        out.push_back(static_cast<std::uint8_t>(b));
    }
}

std::size_t strict_utf8_at(const std::string& text, std::size_t at, std::uint32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // F5..FF, continuation bytes, C0 and C1 give length 0; a lead from F5 up could only start a
    // value past 10FFFF.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || text.size() - at < length) return 0;
    // 0x7F >> length keeps the payload bits of the lead: 1F for two bytes, 0F for three, 07 for
    // four.
    cp = length == 1 ? lead : static_cast<std::uint32_t>(lead & (0x7F >> length));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // The smallest value each length may carry: E0 80 80 decodes to 0, below 800, and is rejected
    // as overlong.
    const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (cp < shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

std::string utf8_with_replacements(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t length = strict_utf8_at(text, i, cp);
        // Only the first byte of a bad sequence is replaced and the scan goes on at the next byte,
        // so C3 41 becomes U+FFFD followed by A.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
