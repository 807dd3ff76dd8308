// The rule the editors and the settings import share for a required text: blanks alone count as nothing,
// since a name of blanks lists as an empty row and labels its place with nothing.
#pragma once

#include <string>

inline bool has_visible_character(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}
