/*
 * Reads a whole text as one number, after trimming blanks and a leading plus sign, and checks it
 * against a limit on both sides of zero.
 */
#include "foundation/coordinate_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

std::optional<double> parse_coordinate(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    // Trailing blanks are found by searching back from the end, stopping at first, so an all-blank
    // text gives an empty range.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), blank).base();
    // from_chars takes a minus sign only.
    if (first != last && *first == '+' && std::next(first) != last && *std::next(first) != '-') ++first;
    double value = 0;
    const char* end = text.data() + (last - text.begin());
    const auto [stop, error] = std::from_chars(text.data() + (first - text.begin()), end, value);
    // Comparing stop with end rejects trailing characters; first == last catches empty and
    // all-blank text.
    if (error != std::errc() || stop != end || first == last) return std::nullopt;
    return value;
}

bool number_within(const std::string& text, double limit) {
    const std::optional<double> value = parse_coordinate(text);
    // Written so that a NaN ("nan" reads as a number) fails too.
    return value && *value >= -limit && *value <= limit;
}

bool coordinates_in_range(const std::string& latitude, const std::string& longitude) {
    return number_within(latitude, latitude_limit) && number_within(longitude, longitude_limit);
}
