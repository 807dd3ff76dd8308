// A found place: a copy of one entry of a place index (code and unit vector), empty when nothing was found.
#pragma once

#include <string>

struct place_match {
    char code[9] = {};
    double x = 0, y = 0, z = 0;

    bool empty() const { return code[0] == '\0'; }
    std::string code_text() const { return code; }
};
