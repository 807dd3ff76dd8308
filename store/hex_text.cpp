/*
 * Converts bytes to and from text with two hex digits per byte; decoding walks the text two
 * characters at a time, each pair giving one byte.
 */
#include "store/hex_text.h"

namespace {

int digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c;
}

}  // namespace

std::string string_to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Byte 0x4A gives "4" then "A".
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

std::string string_from_hex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit_value(static_cast<unsigned char>(text[i]));
        // An odd last character gets a low half of 0: "ABC" decodes to 0xAB then 0xC0.
        int low = i + 1 < text.size() ? digit_value(static_cast<unsigned char>(text[i + 1])) : 0;
        out += static_cast<char>((high * 16 + low % 16) & 0xFF);
    }
    return out;
}
