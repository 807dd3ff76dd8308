// Escaping, URL encoding and form bodies over arbitrary text: outputs keep to their alphabets.
#include "foundation/escape.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = xml_escape(text);
    // Escaped text must hold none of these four characters; ampersands are not checked.
    for (char c : escaped)
        if (c == '<' || c == '>' || c == '"' || c == '\'') __builtin_trap();

    const std::string encoded = url_encode(text);
    // A percent sign must be followed by two hex digits, which the loop then skips; any other
    // printable ASCII character that is not a letter or digit traps, while controls and bytes from
    // 0x7F up pass.
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            if (i + 2 >= encoded.size() || !std::isxdigit(encoded[i + 1]) || !std::isxdigit(encoded[i + 2]))
                __builtin_trap();
            i += 2;
        } else if (c >= 0x20 && c < 0x7F && !std::isalnum(c)) {
            __builtin_trap();
        }
    }

    form_post form("http://127.0.0.1/s");
    const std::size_t half = size / 2;
    // Both halves serve as names and values, one value already URL-encoded; with five bytes, half
    // is 2.
    form.add_field(text.substr(0, half), url_encode(text.substr(half)));
    form.add_field(text.substr(half), text.substr(0, half));
    // Whatever the fields hold, the body must begin with the action URL and a question mark.
    if (form.body().rfind("http://127.0.0.1/s?", 0) != 0) __builtin_trap();
    return 0;
}
