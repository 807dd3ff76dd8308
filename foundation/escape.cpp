/*
 * Escapes text for XML attributes and query strings, and joins form fields into a URL. url_encode
 * looks each byte up in a 256-entry table built at compile time from the listed characters, and
 * form_post::body walks its map, which is sorted by name.
 */
#include "foundation/escape.h"

#include <array>
#include <string_view>

namespace {

// The bytes url_encode writes as %XX.
constexpr std::array<bool, 256> make_reserved() {
    std::array<bool, 256> reserved{};
    // Iterating the string_view skips the literal's terminating null, so byte 0 is not marked, and
    // no byte from 0x80 up is marked.
    for (const char c : std::string_view("!\"'()*+-.<>[]\\^_`{}|~\t#;/?:@&=,$% \r\n\x0B\x7F"))
        reserved[static_cast<unsigned char>(c)] = true;
    return reserved;
}
constexpr std::array<bool, 256> reserved_bytes = make_reserved();

}  // namespace

std::string xml_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string url_encode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The line feed is tested before the table, so it becomes the CR LF pair rather than %0A.
        if (byte == '\n') {
            out += "%0D%0A";
        } else if (reserved_bytes[byte]) {
            out += '%';
            // High nibble first, then low: a space (0x20) becomes %20.
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string form_post::body() const {
    std::string url = base_url_;
    bool first = true;
    for (const auto& [name, value] : fields_) {
        // The first field follows a question mark and later ones an ampersand; with no fields the
        // result is the base URL alone, and names are appended without encoding.
        url += first ? '?' : '&';
        url += name;
        url += '=';
        url += value;
        first = false;
    }
    return url;
}
