// The whole-Earth pictures the sample imagery is resampled from: the day picture in the three map styles,
// a water mask, and the renderer of any longitude-latitude window of them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "sample_server/data/encode.h"

namespace sample {

// A window of the globe in plate carrée: its north-west corner and the degrees one pixel spans.
struct geo_window {
    double west = -180;
    double north = 90;
    double degrees_per_x = 0;
    double degrees_per_y = 0;
    int width = 0;
    int height = 0;
};

class earth_imagery {
  public:
    enum style { standard = 0, topography = 1, bathymetry = 2 };

    // Throws std::runtime_error naming the file when the picture can't be read or decoded.
    explicit earth_imagery(const std::string& day_picture);

    // A 24-bit picture of the window in one style; detail adds fine, stable texture to windows whose
    // pixels are much smaller than the source's.
    picture render(int map_style, const geo_window& window, bool detail) const;
    // 0 on land, 1 on open water; bilinear between.
    float water(double lon, double lat) const;
    // The day picture's colour at a place (bilinear), for pictures drawn over the Earth.
    void colour(int map_style, double lon, double lat, std::uint8_t rgb[3]) const;
    // The source picture's modification time: the imagery's stable Last-Modified.
    std::time_t modified() const { return modified_; }

  private:
    void build_styles();
    void sample(const std::vector<std::uint8_t>& plane, int channels, double lon, double lat,
                float* out) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> styles_[3];  // RGB rows of the source size
    std::vector<std::uint8_t> water_;      // one byte per source pixel
    std::time_t modified_ = 0;
};

}  // namespace sample
