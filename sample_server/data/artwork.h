// Every icon, button strip and panel picture the application asks the server for, drawn here: no
// artwork comes from anywhere else. Single pictures the sprites show and frame strips are frame
// archives (.tar of PNG frames); legends are PNG; photos and webcam views are JPEG.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "sample_server/data/earth_imagery.h"
#include "sample_server/data/geography.h"

namespace sample {

struct artwork_item {
    std::string name;  // the name under the image prefix
    std::string data;
    std::time_t made = 0;  // when the picture shows its own time (a webcam view): that time; else 0
};

struct artwork {
    std::vector<artwork_item> images;
    std::map<std::string, std::string> links;  // link id -> image name or name pattern
};

struct webcam_site {
    std::string code;
    std::string city;  // the city code it stands by
    std::string title;
    double lat = 0;
    double lon = 0;
    int range = 0;  // its city's display range: the webcam's icon carries the city's label
};

struct buoy_site {
    std::string id;
    std::string title;
    double lat = 0;
    double lon = 0;
};

artwork draw_artwork(const earth_imagery& earth, const geography& places,
                     const std::vector<webcam_site>& webcams, const std::vector<buoy_site>& buoys,
                     std::time_t now);

// The frame archive of a strip of pictures, as the sprites read it.
std::string frame_archive(const std::vector<std::string>& png_frames, std::time_t modified);

}  // namespace sample
