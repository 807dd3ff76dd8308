// The hexadecimal text form in which the user names of the server and the proxy are stored.
#pragma once

#include <string>

// Two upper-case hex digits per byte, high half first.
std::string string_to_hex(const std::string& bytes);

// The inverse, lenient: a/A-f/F and 0-9 are digits, any other character counts as its own code; a last
// lone digit takes 0 as its low half.
std::string string_from_hex(const std::string& text);
