// The 16-point compass text of a wind direction, shared by the weather observations and the buoy pop-up.
#pragma once

#include <cstdint>
#include <string>

// The UI text key of the compass point ("dir:n" .. "dir:nnw") of a direction in whole degrees.
const char* compass_key(std::int16_t degrees);
// The UI text of that key.
std::string compass_text(std::int16_t degrees);
