#include "mv2_win/command_line.h"

#include <limits>
#include <string>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Leading blanks, an optional sign, then digits up to the first other character; no digits give 0. A
// number too large for a handle saturates instead of wrapping.
std::int64_t read_handle(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int digit = s[i] - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

command_line_choice parse_command_line(std::string_view text) {
    command_line_choice choice;
    if (text.size() <= 1) return choice;
    if (text.front() != '/' && text.front() != '-') {
        choice.proceed = false;
        return choice;
    }
    text.remove_prefix(1);

    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        choice.handle = read_handle(text.substr(colon + 1));
        choice.colon_handle = true;
    }

    const char letter = text.empty() ? '\0' : text.front();
    switch (letter) {
        case 's':
            choice.mode = mode_screen_saver;
            break;
        case 'c':
            choice.mode = mode_screen_saver_settings;
            break;
        case 'p':
            choice.mode = mode_preview;
            break;
        case 'a':
            choice.mode = mode_change_password;
            break;
        default:
            return choice;
    }

    if (choice.colon_handle) return choice;
    if (letter == 'p') {
        std::string packed;
        for (char c : text.substr(1))
            if (!is_blank(c)) packed += c;
        choice.handle = read_handle(packed);
    } else if (letter == 'a') {
        const std::size_t blank = text.find_first_of(" \t", 1);
        if (blank != std::string_view::npos) choice.handle = read_handle(text.substr(blank + 1));
    }
    return choice;
}
