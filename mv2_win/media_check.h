// The start-up check of what the program draws its texts and pictures with: FreeType and a TrueType font.
#pragma once

#include <string>

struct media_check_result {
    bool ok = false;
    // The Debian package to install when something is missing; empty when ok.
    std::string missing_package;
    // The message the user reads (the package named), empty when ok.
    std::string message;
};

media_check_result check_media();
