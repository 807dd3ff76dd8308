// Version numbers major.minor.build: the program's own, the last one the user was warned about, the
// server's newest.
#pragma once

#include <string>

struct version {
    int major = 0;
    int minor = 0;
    int build = 0;

    version() = default;
    explicit version(const std::string& text);

    // "a.b" or "a.b.c" (further pieces ignored); fewer than two pieces give 0.0.0. A piece that is not a
    // 32-bit decimal integer raises std::invalid_argument.
    static version parse(const std::string& text);
    std::string to_string() const;

    bool operator<(const version& o) const;
    bool operator==(const version& o) const = default;
};

version parse_version(const std::string& text);
std::string version_to_string(const version& v);
