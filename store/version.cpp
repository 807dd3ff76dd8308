/*
 * Parses dotted version text into three integers, prints them back as "major.minor.build" and
 * orders them. parse splits on every dot and reads each needed piece through parse_piece; the
 * string constructor and parse_version both go through parse, and version_to_string through
 * to_string. Ordering compares major, then minor, then build.
 */
#include "store/version.h"

#include <charconv>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

int parse_piece(const std::string& piece) {
    const char* begin = piece.data();
    const char* end = begin + piece.size();
    // from_chars accepts a minus sign but not a plus, so a leading '+' is skipped here; "+" alone
    // then leaves an empty range and throws.
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    auto [next, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || next != end) {
        throw std::invalid_argument("bad version number: \"" + piece + "\"");
    }
    return value;
}

}  // namespace

version::version(const std::string& text) {
    *this = parse(text);
}

version version::parse(const std::string& text) {
    // Starts with one empty piece, so "" gives one piece (0.0.0) and "1.2" gives two; "1..2"
    // yields an empty middle piece, which parse_piece refuses.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '.') {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    version v;
    if (pieces.size() >= 2) {
        v.major = parse_piece(pieces[0]);
        v.minor = parse_piece(pieces[1]);
    }
    if (pieces.size() >= 3) v.build = parse_piece(pieces[2]);
    return v;
}

std::string version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

bool version::operator<(const version& o) const {
    return std::tie(major, minor, build) < std::tie(o.major, o.minor, o.build);
}

version parse_version(const std::string& text) {
    return version::parse(text);
}

std::string version_to_string(const version& v) {
    return v.to_string();
}
