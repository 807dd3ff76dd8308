/*
 * Produces synthetic cloud and sea-surface-temperature history: the frame names and times for a
 * moment, their XML lists, and pictures drawn from noise fields. cloud_picture samples cloud_cover
 * on a half-size grid and enlarges it bilinearly; sst_picture colours sea_temperature pixel by
 * pixel and blacks out land using the earth imagery. Frame times come from rounding the current
 * moment down to a step, so calls within the same step name the same frames.
 */
#include "sample_server/data/history_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "sample_server/data/noise.h"
#include "sample_server/data/xml_text.h"

namespace sample {

namespace {

constexpr std::time_t hour = 3600;
constexpr std::time_t day = 86400;

// Adding 0.5 before the cast rounds to nearest, and the clamp keeps 0..255: 254.6 gives 255.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// One element per frame, carrying the frame name as its id.
std::string frame_list_xml(const char* root, const char* element, const std::vector<history_frame>& frames) {
    std::string body;
    for (const auto& f : frames)
        body += xml_element(element, {{"id", f.name}});
    return xml_document(root, body);
}

// Bilinear enlargement of an 8-bit plane.
void enlarge(const std::vector<float>& small, int sw, int sh, media::pixel_buffer& out) {
    for (int y = 0; y < out.height(); ++y) {
        // Rows clamp at the poles while columns wrap, since the plane spans all longitudes: with
        // the output twice sw wide, x 0 gives fx -0.25, blending column sw-1 at 0.25 with column 0
        // at 0.75.
        float fy = std::clamp(
            (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(out.height()) - 0.5f,
            0.0f, static_cast<float>(sh) - 1.0f);
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        float ty = fy - static_cast<float>(y0);
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            float fx =
                (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(out.width()) -
                0.5f;
            int x0 = static_cast<int>(std::floor(fx));
            float tx = fx - std::floor(fx);
            const auto xa = static_cast<std::size_t>((x0 + sw) % sw),
                       xb = static_cast<std::size_t>((x0 + 1 + sw) % sw);
            const auto above = static_cast<std::size_t>(y0 * sw), below = static_cast<std::size_t>(y1 * sw);
            float top = small[above + xa] + (small[above + xb] - small[above + xa]) * tx;
            float bottom = small[below + xa] + (small[below + xb] - small[below + xa]) * tx;
            // Cover 0..1 becomes 0..255.
            row[x] = to_byte((top + (bottom - top) * ty) * 255.0f);
        }
    }
}

}  // namespace

std::vector<history_frame> cloud_frames(std::time_t now) {
    std::vector<history_frame> frames;
    // Rounded down to a three-hour boundary, so calls within the same three hours name the same
    // frames.
    std::time_t last = now / (3 * hour) * (3 * hour);
    // 40 frames: the newest at that boundary, the oldest 117 hours before it.
    for (int i = 39; i >= 0; --i) {
        std::time_t t = last - i * 3 * hour;
        // Three-hour steps are whole eighths of a day, so three decimals are exact.
        std::string jd = fixed(julian_day(t), 3);
        std::replace(jd.begin(), jd.end(), '.', '_');
        frames.push_back({jd + ".jpg", t});
    }
    return frames;
}

std::vector<history_frame> sst_frames(std::time_t now) {
    std::vector<history_frame> frames;
    // Midnight UTC of now's day; 53 weekly frames reach 364 days back.
    std::time_t today = now / day * day;
    for (int i = 52; i >= 0; --i) {
        std::time_t t = today - i * 7 * day;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char name[32];
        // tm_yday is 0-based, so 1 January becomes 001.
        std::snprintf(name, sizeof name, "sst_%04d%03d.png", tm.tm_year + 1900, tm.tm_yday + 1);
        frames.push_back({name, t});
    }
    return frames;
}

std::string cloud_list_xml(const std::vector<history_frame>& frames) {
    return frame_list_xml("cloud_hist", "cloud", frames);
}

std::string sst_list_xml(const std::vector<history_frame>& frames) {
    return frame_list_xml("sst_hist", "sst", frames);
}

float cloud_cover(double lon, double lat, std::time_t when) {
    double days = static_cast<double>(when) / day;
    // One drift for every latitude: a drift that changed with latitude would shear the field into
    // streaks over the many days since 1970.
    double drift = std::fmod(6.0 * days, 360.0);
    // Subtracting the drift moves the pattern east by 6 degrees a day.
    double lo = radians(lon - drift), la = radians(lat);
    // Sampling on the unit sphere keeps the field continuous across the dateline and smooth at the
    // poles.
    float x = static_cast<float>(std::cos(la) * std::cos(lo)), y = static_cast<float>(std::sin(la)),
          z = static_cast<float>(std::cos(la) * std::sin(lo));
    // fmod keeps the time term small enough for float precision.
    float evolve = static_cast<float>(std::fmod(days, 4096.0) * 0.35);
    float n = fractal_noise(x * 3.0f + 11.0f, y * 3.0f + evolve, z * 3.0f + 5.0f, 5, 101u);
    // Cloudy bands at the thermal equator and the storm tracks, clearer subtropics.
    float a = static_cast<float>(std::abs(lat));
    float band = 0.08f * std::exp(-(a - 5) * (a - 5) / 60.0f) +
                 0.10f * std::exp(-(a - 55) * (a - 55) / 200.0f) -
                 0.08f * std::exp(-(a - 25) * (a - 25) / 80.0f);
    // The threshold and gain turn n + band of 0.48 or less into clear sky and 0.73 or more into
    // overcast.
    return std::clamp((n + band - 0.48f) * 4.0f, 0.0f, 1.0f);
}

picture cloud_picture(std::time_t when, int width, int height) {
    picture image = new_picture(width, height, 8);
    if (!image) return image;
    // Half-size sampling, at least one sample each way, cuts the noise evaluations to about a
    // quarter before enlargement.
    int sw = std::max(1, width / 2), sh = std::max(1, height / 2);
    std::vector<float> small(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        // Sample centres, with row 0 at the north.
        double lat = 90.0 - (y + 0.5) * 180.0 / sh;
        for (int x = 0; x < sw; ++x)
            small[static_cast<std::size_t>(y * sw + x)] =
                cloud_cover(-180.0 + (x + 0.5) * 360.0 / sw, lat, when);
    }
    enlarge(small, sw, sh, *image);
    return image;
}

float sea_temperature(double lon, double lat, std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    // season is 0 near day 80 and peaks about 91 days later, moving the warmest latitude up to 6
    // degrees north in northern summer and south half a year later.
    double season = std::sin(2 * std::numbers::pi * (tm.tm_yday - 80) / 365.0);
    double equator = 6.0 * season;
    double c = std::cos(radians((lat - equator) * 0.95));
    // At the thermal equator the base is 28.5 degrees; 60 degrees away, cos(57 degrees) squared is
    // about 0.30, giving about 6.7.
    double base = 31.0 * c * c - 2.5;
    double days = static_cast<double>(when) / day;
    float eddies = value_noise(static_cast<float>((lon + 180) / 6.0), static_cast<float>((lat + 90) / 6.0),
                               static_cast<float>(std::fmod(days, 4096.0) / 20.0), 303u);
    return static_cast<float>(std::clamp(base + 3.0 * (eddies - 0.5), -1.8, 32.0));
}

picture sst_picture(const earth_imagery& earth, std::time_t when, int width, int height) {
    picture image = new_picture(width, height, 24);
    if (!image) return image;
    media::pixel_buffer& out = *image;
    for (int y = 0; y < height; ++y) {
        double lat = 90.0 - (y + 0.5) * 180.0 / height;
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < width; ++x) {
            double lon = -180.0 + (x + 0.5) * 360.0 / width;
            std::uint8_t* px = row + 3 * x;
            // Land and latitudes beyond 78 degrees are black; water never is, since each channel
            // starts at 30 or 60.
            if (earth.water(lon, lat) < 0.5f || std::abs(lat) > 78) {
                px[0] = px[1] = px[2] = 0;
                continue;
            }
            // Blue through cyan, green and yellow to red over -2 to 32 degrees.
            float t = (sea_temperature(lon, lat, when) + 2.0f) / 34.0f;
            float r = std::clamp(4 * t - 2, 0.0f, 1.0f),
                  g = std::clamp(t < 0.75f ? 4 * t - 0.5f : 4 - 4 * t, 0.0f, 1.0f),
                  b = std::clamp(1.5f - 4 * std::abs(t - 0.25f), 0.0f, 1.0f);
            px[0] = to_byte(30 + 225 * r);
            px[1] = to_byte(30 + 225 * g);
            px[2] = to_byte(60 + 195 * b);
        }
    }
    return image;
}

}  // namespace sample
