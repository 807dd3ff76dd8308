// The cloud and sea-surface-temperature history: which frames exist for a given moment, their lists,
// and the frame pictures themselves (cloud cover drifting with time, temperatures following the season).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "sample_server/data/earth_imagery.h"

namespace sample {

struct history_frame {
    std::string name;  // the server name and cache id
    std::time_t time = 0;
};

constexpr int history_width = 2700;
constexpr int history_height = 1350;

// Cloud frames every three hours over the last five days, oldest first; each name is the frame's
// Julian day with "_" for the decimal point ("2461386_625.jpg").
std::vector<history_frame> cloud_frames(std::time_t now);
// Weekly temperature frames over the last year, oldest first, named "sst_" + year + day of year + ".png".
std::vector<history_frame> sst_frames(std::time_t now);

// <cloud_hist><cloud id=.../>...</cloud_hist> and <sst_hist><sst id=.../>...</sst_hist>.
std::string cloud_list_xml(const std::vector<history_frame>& frames);
std::string sst_list_xml(const std::vector<history_frame>& frames);

// Cloud cover at a place and time, 0 (clear) to 1 (overcast).
float cloud_cover(double lon, double lat, std::time_t when);
// 8-bit grey picture, white where cloudy.
picture cloud_picture(std::time_t when, int width, int height);
// 24-bit colour-coded temperatures; black over land and where there is no data.
picture sst_picture(const earth_imagery& earth, std::time_t when, int width, int height);
// Sea-surface temperature in degrees Celsius for a place and time (also used by the buoy feed).
float sea_temperature(double lon, double lat, std::time_t when);

// Julian day of a Unix time.
inline double julian_day(std::time_t t) {
    return static_cast<double>(t) / 86400.0 + 2440587.5;
}

}  // namespace sample
