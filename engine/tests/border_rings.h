// Border rings as the borders table stores them, for tests that put a line into the database: pairs of
// little-endian single-precision floats, longitude + 180 then latitude.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::string ring_blob(const std::vector<float>& lon_lat) {
    std::string out;
    for (std::size_t i = 0; i < lon_lat.size(); ++i) {
        float f = lon_lat[i] + (i % 2 == 0 ? 180.0f : 0.0f);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
    }
    return out;
}
