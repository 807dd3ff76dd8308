// Numbers read from text: the one rule for a position typed into the location editor and for the numbers of
// a settings file.
#pragma once

#include <optional>
#include <string>

inline constexpr double latitude_limit = 90;
inline constexpr double longitude_limit = 180;

// The number the whole text spells (blanks around it, a sign, digits, a decimal point, an exponent);
// nothing when any other character is in it ("abc", "12,5", "12.5abc").
std::optional<double> parse_coordinate(const std::string& text);
// The text spells a number from -limit to limit; never a NaN or an infinity.
bool number_within(const std::string& text, double limit);
// Both texts are numbers, within -90..90 and -180..180.
bool coordinates_in_range(const std::string& latitude, const std::string& longitude);
