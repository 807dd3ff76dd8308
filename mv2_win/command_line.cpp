/*
 * Turns the text after the program name into a run mode and a window handle, reads window ids in
 * the forms screen-saver hosts write, and picks out the host options. parse_command_line wants a
 * leading slash or hyphen and then a mode letter. Its handle comes after a colon, or for p and a
 * after the letter itself. parse_host_arguments scans the arguments in order, and the first host
 * option it meets decides the result. Window ids from the host's variable or from the next
 * argument go through parse_window_id, and a malformed one becomes an invalid request carrying its
 * message.
 */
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
        // Clamps before multiplying: with value already past (limit - digit) / 10, value * 10 +
        // digit would pass limit, so the value stays at limit for every later digit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

command_line_choice parse_command_line(std::string_view text) {
    command_line_choice choice;
    // An empty text or a single character keeps the defaults: application mode, and the process
    // proceeds.
    if (text.size() <= 1) return choice;
    // Any other first character means the text is not this program's, so the caller ends silently.
    if (text.front() != '/' && text.front() != '-') {
        choice.proceed = false;
        return choice;
    }
    text.remove_prefix(1);

    // A colon anywhere after the first character gives the handle, even when the letter turns out
    // unknown. For "/s:123" the handle is 123, while "/:5" gives none because the colon is at
    // position 0.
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
        // An unknown letter leaves application mode and still proceeds.
        default:
            return choice;
    }

    // A handle after a colon wins over the trailing forms below.
    if (choice.colon_handle) return choice;
    // For p every blank after the letter is dropped before reading: "/p 4 56" packs to "456" and
    // gives 456.
    if (letter == 'p') {
        std::string packed;
        for (char c : text.substr(1))
            if (!is_blank(c)) packed += c;
        choice.handle = read_handle(packed);
    } else if (letter == 'a') {
        // For a, the handle starts after the first space or tab that follows the letter; "/a 77"
        // gives 77, and "/a" alone leaves 0.
        const std::size_t blank = text.find_first_of(" \t", 1);
        if (blank != std::string_view::npos) choice.handle = read_handle(text.substr(blank + 1));
    }
    return choice;
}

std::optional<unsigned long> parse_window_id(std::string_view text) {
    // Plain "0x" is too short to count as hex, so it is read as decimal and fails on the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    // X resource ids have 29 bits: more digits than that can hold are no window.
    if (digits.empty() || digits.size() > (hex ? 8u : 9u)) return std::nullopt;
    unsigned long value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // Nine decimal digits can still exceed 29 bits (999999999 > 0x1FFFFFFF); those are refused
    // here, as is 0.
    if (value == 0 || value > 0x1FFFFFFFul) return std::nullopt;
    return value;
}

namespace {

bool is_option(std::string_view arg, std::string_view name) {
    // The hosts pass their options with one hyphen or two.
    if (arg.rfind("--", 0) == 0)
        arg.remove_prefix(2);
    else if (arg.rfind('-', 0) == 0)
        arg.remove_prefix(1);
    else
        return false;
    // "--root" and "-root" both match "root", but a bare "root" does not.
    return arg == name;
}

host_choice invalid_host(std::string error) {
    host_choice c;
    c.request = host_request::invalid;
    c.error = std::move(error);
    return c;
}

}  // namespace

host_choice parse_host_arguments(const std::vector<std::string>& args, const char* host_window_variable) {
    host_choice choice;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the two-hyphen spelling is taken for this option.
        if (a == "--screen-save") {
            choice.request = host_request::send_screen_save;
            return choice;
        }
        if (is_option(a, "root")) {
            choice.request = host_request::root;
            // A null or empty variable leaves window 0, which means the screen's root window.
            if (host_window_variable && *host_window_variable) {
                const auto id = parse_window_id(host_window_variable);
                if (!id)
                    return invalid_host("XSCREENSAVER_WINDOW is not a window id: " +
                                        std::string(host_window_variable));
                choice.window = *id;
            }
            return choice;
        }
        if (is_option(a, "window-id")) {
            // -window-id as the last argument has no id to read.
            if (i + 1 >= args.size()) return invalid_host("-window-id needs a window id");
            const auto id = parse_window_id(args[i + 1]);
            if (!id) return invalid_host("not a window id: " + args[i + 1]);
            choice.request = host_request::window;
            choice.window = *id;
            return choice;
        }
    }
    return choice;
}
