/*
 * Loads a JPEG day picture of the Earth into a packed RGB plane, derives a water mask and two more
 * map styles from it, and samples any of them by longitude and latitude with bilinear blending.
 * The constructor decodes the picture and copies it into the standard plane; build_styles then
 * fills the other planes from it. water, colour and render all read through sample, which wraps
 * longitude around the picture's width and clamps latitude to its rows. render fills a new picture
 * for a geographic window and can add a noise texture.
 */
#include "sample_server/data/earth_imagery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/media/image_codec.h"
#include "sample_server/data/noise.h"

namespace sample {

namespace {

// Adding 0.5 makes the cast round to nearest; values outside 0..255 saturate.
std::uint8_t clamp_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Ocean in the day picture is a dark, blue-dominated colour; ice and land are not.
bool looks_like_water(int r, int g, int b) {
    // For example (30, 60, 110) passes all three tests and counts as water, while bright ice such
    // as (240, 240, 250) fails the sum limit.
    return b > r + 8 && b >= g - 4 && r + g + b < 330;
}

}  // namespace

earth_imagery::earth_imagery(const std::string& day_picture) {
    std::ifstream in(day_picture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty read covers both a missing file and an empty one.
    if (bytes.empty()) throw std::runtime_error("cannot read the Earth picture " + day_picture);
    media::pixel_buffer decoded;
    media::decode_options options;
    options.depth = 24;
    bool ok = media::decode_image(media::image_format::jpeg,
                                  reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options,
                                  [&](const media::image_info& info) -> media::pixel_buffer* {
                                      // The decoder asks for a buffer once it knows the size;
                                      // returning null when allocation fails makes decoding fail.
                                      return decoded.create(info.width, info.height, 24) ? &decoded : nullptr;
                                  });
    if (!ok || decoded.empty()) throw std::runtime_error("cannot decode the Earth picture " + day_picture);
    struct stat st {};
    // If stat fails, modified_ keeps its earlier value.
    if (::stat(day_picture.c_str(), &st) == 0) modified_ = st.st_mtime;
    width_ = decoded.width();
    height_ = decoded.height();
    styles_[standard].resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
    // Each row's width × 3 bytes go into the plane with no gap between rows, which is the layout
    // sample indexes.
    for (int y = 0; y < height_; ++y)
        std::copy_n(
            decoded.row(y), width_ * 3,
            styles_[standard].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3);
    // The derived planes read the standard plane, so it must be filled first.
    build_styles();
}

void earth_imagery::build_styles() {
    std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    water_.assign(n, 0);
    styles_[topography].resize(n * 3);
    styles_[bathymetry].resize(n * 3);
    const std::uint8_t* day = styles_[standard].data();
    for (std::size_t i = 0; i < n; ++i) {
        int r = day[3 * i], g = day[3 * i + 1], b = day[3 * i + 2];
        bool wet = looks_like_water(r, g, b);
        water_[i] = wet ? 255 : 0;
        std::uint8_t* topo = &styles_[topography][3 * i];
        std::uint8_t* bath = &styles_[bathymetry][3 * i];
        if (wet) {
            // Brighter water in the day picture is shallower water.
            float shallow = std::clamp((static_cast<float>(b) - 40.0f) / 90.0f, 0.0f, 1.0f);
            topo[0] = 178, topo[1] = 206, topo[2] = 232;
            bath[0] = clamp_byte(22 + 120 * shallow);
            bath[1] = clamp_byte(48 + 140 * shallow);
            bath[2] = clamp_byte(120 + 100 * shallow);
        } else {
            float lum =
                0.30f * static_cast<float>(r) + 0.59f * static_cast<float>(g) + 0.11f * static_cast<float>(b);
            // A red excess over green of −12 gives 0 and 18 gives 1, moving the green towards a
            // red-brown.
            float arid = std::clamp(static_cast<float>(r - g) / 30.0f + 0.4f, 0.0f, 1.0f);
            // Luminance from 170 up to 220 fades the land colour towards near white.
            float ice = std::clamp((lum - 170.0f) / 50.0f, 0.0f, 1.0f);
            float shade = 0.75f + lum / 512.0f;
            float cr = (98 + 120 * arid) * shade, cg = (150 + 30 * arid) * shade,
                  cb = (82 + 40 * arid) * shade;
            topo[0] = clamp_byte(cr + (245 - cr) * ice);
            topo[1] = clamp_byte(cg + (245 - cg) * ice);
            topo[2] = clamp_byte(cb + (250 - cb) * ice);
            // Land looks the same in the bathymetry style as in topography.
            std::copy_n(topo, 3, bath);
        }
    }
}

void earth_imagery::sample(const std::vector<std::uint8_t>& plane, int channels, double lon, double lat,
                           float* out) const {
    // The −0.5 puts pixel centres at half-integer positions: with a width of 360, longitude 0
    // gives 179.5, an even blend of columns 179 and 180.
    double fx = (lon + 180.0) / 360.0 * width_ - 0.5;
    double fy = (90.0 - lat) / 180.0 * height_ - 0.5;
    // Latitudes past the picture's first or last row centre repeat the edge row.
    fy = std::clamp(fy, 0.0, static_cast<double>(height_ - 1));
    double x0f = std::floor(fx), y0f = std::floor(fy);
    float tx = static_cast<float>(fx - x0f), ty = static_cast<float>(fy - y0f);
    // The modulo and the added width wrap longitudes across ±180, and x1 wraps from the last
    // column back to column 0.
    int x0 = static_cast<int>(x0f) % width_;
    if (x0 < 0) x0 += width_;
    int x1 = (x0 + 1) % width_;
    int y0 = static_cast<int>(y0f), y1 = std::min(y0 + 1, height_ - 1);
    auto at = [&](int x, int y, int c) {
        return static_cast<float>(plane[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                         static_cast<std::size_t>(x)) *
                                            static_cast<std::size_t>(channels) +
                                        static_cast<std::size_t>(c)]);
    };
    for (int c = 0; c < channels; ++c) {
        float top = at(x0, y0, c) + (at(x1, y0, c) - at(x0, y0, c)) * tx;
        float bottom = at(x0, y1, c) + (at(x1, y1, c) - at(x0, y1, c)) * tx;
        out[c] = top + (bottom - top) * ty;
    }
}

float earth_imagery::water(double lon, double lat) const {
    float v;
    sample(water_, 1, lon, lat, &v);
    // The result runs from 0 to 1 and takes in-between values along coasts.
    return v / 255.0f;
}

void earth_imagery::colour(int map_style, double lon, double lat, std::uint8_t rgb[3]) const {
    float c[3];
    sample(styles_[std::clamp(map_style, 0, 2)], 3, lon, lat, c);
    for (int i = 0; i < 3; ++i)
        rgb[i] = clamp_byte(c[i]);
}

picture earth_imagery::render(int map_style, const geo_window& window, bool detail) const {
    picture image = new_picture(window.width, window.height, 24);
    // When the picture cannot be made, the empty picture is returned as it is.
    if (!image) return image;
    media::pixel_buffer& out = *image;
    const auto& plane = styles_[std::clamp(map_style, 0, 2)];
    // Texture cells of about four output pixels, placed on a grid fixed to the globe so that
    // neighbouring tiles join without a seam.
    double cell = window.degrees_per_x * 4;
    for (int y = 0; y < window.height; ++y) {
        double lat = window.north - (y + 0.5) * window.degrees_per_y;
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < window.width; ++x) {
            double lon = window.west + (x + 0.5) * window.degrees_per_x;
            float c[3];
            sample(plane, 3, lon, lat, c);
            float gain = 1.0f;
            if (detail) {
                // The fixed seed and third coordinate make the pattern identical on every call.
                float n = value_noise(static_cast<float>((lon + 180.0) / cell),
                                      static_cast<float>((90.0 - lat) / cell), 0.0f, 17u);
                gain = 0.93f + 0.14f * n;
            }
            row[3 * x] = clamp_byte(c[0] * gain);
            row[3 * x + 1] = clamp_byte(c[1] * gain);
            row[3 * x + 2] = clamp_byte(c[2] * gain);
        }
    }
    return image;
}

}  // namespace sample
