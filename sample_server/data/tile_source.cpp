/*
 * Turns a resource type and id into a tile request, and then into encoded bytes. parse_tile checks
 * the name against the type's exact pattern and its level's grid. make_picture renders the request
 * from the earth imagery or from the cloud and sea-surface-temperature history, and make encodes
 * the picture and stamps its Last-Modified time. Whole-globe results are kept in a cache that
 * every caller shares under a mutex, while the history frame lists are fixed when the source is
 * built.
 */
#include "sample_server/data/tile_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "sample_server/data/encode.h"
#include "sample_server/data/noise.h"

namespace sample {

namespace {

// Both arrays are indexed by the style number that becomes tile_request::map_style, so they must
// stay in the same order.
const char* const style_types[] = {"mv_500m", "mvt_500m", "mvtb_500m"};
const char* const style_prefixes[] = {"mv", "mvt", "mvtb"};

// Level 0 has one tile; at level 3, for example, level_rows gives 36 rows and there are 1 << 3 = 8
// columns.
bool in_grid(int level, int row, int column) {
    return level >= 0 && level <= 10 && row >= 0 && row < level_rows(level) && column >= 0 &&
           column < (1 << level);
}

// Reads "<prefix><level>_<row>_<column>.jpg" and accepts it only when printing the numbers back with the
// pattern gives the same text. Numbers are read digit by digit, at most five each, so that no request
// can overflow them.
std::optional<tile_request> grid_name(const std::string& id, const std::string& prefix, const char* pattern) {
    if (!id.starts_with(prefix) || !id.ends_with(".jpg")) return std::nullopt;
    std::string_view rest(id);
    rest.remove_prefix(prefix.size());
    rest.remove_suffix(4);
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        // Zero digits, or more than five, rejects the name; five digits is at most 99999, so the
        // accumulation below fits an int.
        if (digits == 0 || digits > 5) return std::nullopt;
        for (std::size_t k = 0; k < digits; ++k)
            numbers[i] = numbers[i] * 10 + (rest[k] - '0');
        rest.remove_prefix(digits);
        if (i < 2) {
            if (rest.empty() || rest.front() != '_') return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    // Anything left after the third number, such as a fourth field, makes the name invalid.
    if (!rest.empty()) return std::nullopt;
    int level = numbers[0], row = numbers[1], column = numbers[2];
    if (!in_grid(level, row, column)) return std::nullopt;
    char canonical[64];
    std::snprintf(canonical, sizeof canonical, pattern, level, row, column);
    // The round trip rejects spellings the pattern would not print: with "%d_%03d_%02d.jpg" the
    // name "mv3_7_05.jpg" prints back as "mv3_007_05.jpg" and is turned away.
    if (prefix + canonical != id) return std::nullopt;
    tile_request r;
    r.level = level;
    r.row = row;
    r.column = column;
    return r;
}

// Geographic extent and pixel scale of a tile. Level 0 is one 2700 by 1350 picture of the whole
// globe; deeper levels are 2700 by 300 bands. Pixels are square at every level: at level 1 a tile
// spans 180 by 20 degrees, so both scales are 180/2700 = 20/300 ≈ 0.0667 degrees per pixel.
geo_window window_of(int level, int row, int column) {
    geo_window w;
    if (level == 0) {
        w.west = -180;
        w.north = 90;
        w.width = tile_width;
        w.height = globe_height;
        w.degrees_per_x = 360.0 / tile_width;
        w.degrees_per_y = 180.0 / globe_height;
        return w;
    }
    // Row 0 starts at the north pole and column 0 at 180 degrees west.
    double dlon = 360.0 / (1 << level), dlat = 180.0 / level_rows(level);
    w.west = -180 + dlon * column;
    w.north = 90 - dlat * row;
    w.width = tile_width;
    w.height = band_height;
    w.degrees_per_x = dlon / tile_width;
    w.degrees_per_y = dlat / band_height;
    return w;
}

// The whole-sky background: a hazy band and then 9000 point stars, drawn on a picture of the
// level-0 size with three bytes per pixel as written below.
picture star_sky() {
    picture image = new_picture(tile_width, globe_height, 24);
    if (!image) return image;
    media::pixel_buffer& sky = *image;
    // A faint band of the galaxy along a tilted great circle, then the stars.
    for (int y = 0; y < globe_height; ++y) {
        // The +0.5 takes the pixel centre; the latitude is then converted to radians.
        double lat = (90.0 - (y + 0.5) * 180.0 / globe_height) * std::numbers::pi / 180;
        std::uint8_t* row = sky.row(y);
        for (int x = 0; x < tile_width; ++x) {
            double lon = (-180.0 + (x + 0.5) * 360.0 / tile_width) * std::numbers::pi / 180;
            // The unit vector of the pixel's direction on the sphere.
            double vx = std::cos(lat) * std::cos(lon), vy = std::sin(lat), vz = std::cos(lat) * std::sin(lon);
            // This is the distance from the plane of the band's great circle. The exp below falls
            // to about 0.37 at a distance of 0.14, so the haze fades within roughly eight degrees
            // of the band.
            double off = std::abs(vx * 0.0 + vy * 0.88 + vz * 0.47);
            float haze = static_cast<float>(std::exp(-off * off / 0.02)) *
                         fractal_noise(static_cast<float>(vx * 6), static_cast<float>(vy * 6),
                                       static_cast<float>(vz * 6), 4, 7u);
            // The haze is scaled to at most 70 before the clamp; the third byte gets a quarter
            // more, capped at 255.
            auto v = static_cast<std::uint8_t>(std::clamp(haze * 70.0f, 0.0f, 255.0f));
            row[3 * x] = v;
            row[3 * x + 1] = v;
            row[3 * x + 2] = static_cast<std::uint8_t>(std::min(255, v + v / 4));
        }
    }
    for (int i = 0; i < 9000; ++i) {
        // Star positions and brightness come from hashes of the star index; a later star can land
        // on an earlier one and overwrite it, and stars overwrite the haze.
        int x = static_cast<int>(hash3(i, 1, 0, 99u) % tile_width);
        int y = static_cast<int>(hash3(i, 2, 0, 99u) % globe_height);
        float m = unit_hash(i, 3, 0, 99u);
        // Cubing m keeps most stars faint: m = 0.5 gives 60 + 195 × 0.125 ≈ 84, and m near 1 gives
        // close to 255.
        int level = static_cast<int>(60 + 195 * m * m * m);
        float tint = unit_hash(i, 4, 0, 99u);
        std::uint8_t* px = sky.row(y) + 3 * x;
        // The tint trades the first byte against the third: tint 0 scales them by 0.85 and 1.15,
        // tint 1 by 1.15 and 0.85, and the middle byte is unscaled.
        px[0] =
            static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(level) * (0.85f + 0.3f * tint)));
        px[1] = static_cast<std::uint8_t>(level);
        px[2] =
            static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(level) * (1.15f - 0.3f * tint)));
    }
    return image;
}

}  // namespace

// 9 × 2^(level - 1) gives 9, 18, 36, ... rows, matching the 180/level_rows degrees each row spans
// in window_of.
int level_rows(int level) {
    return level == 0 ? 1 : 9 * (1 << (level - 1));
}

std::optional<tile_request> parse_tile(const std::string& type, const std::string& id, std::time_t now) {
    // For base tiles the type picks the style, and only levels 0 to 5 are accepted; the star sky
    // exists only under mv_500m.
    for (int style = 0; style < 3; ++style) {
        if (type != style_types[style]) continue;
        if (style == 0 && id == "mv0_stars.jpg") {
            tile_request r;
            r.kind = tile_request::stars;
            return r;
        }
        // "mv" is a prefix of the other two styles' names; the type decides which is meant.
        auto r = grid_name(id, style_prefixes[style], "%d_%03d_%02d.jpg");
        if (!r || r->level > 5) return std::nullopt;
        r->kind = tile_request::base;
        r->map_style = style;
        return r;
    }
    int level = -1;
    char tail = 0;
    // sscanf returns 1 only when nothing follows the digits, and the size check demands exactly
    // two digits, so "nrt3" and "nrt003" are both refused. The level in the type must also equal
    // the level in the id.
    if (std::sscanf(type.c_str(), "nrt%2d%c", &level, &tail) == 1 && type.size() == 5) {
        auto r = grid_name(id, type.substr(0, 3), "%02d_%03d_%02d.jpg");
        if (!r || r->level != level || level > 6) return std::nullopt;
        r->kind = tile_request::near_real_time;
        return r;
    }
    // Fine base imagery uses the same scheme with nine-character types such as "landsat07", and
    // only levels 6 to 10.
    if (std::sscanf(type.c_str(), "landsat%2d%c", &level, &tail) == 1 && type.size() == 9) {
        auto r = grid_name(id, "landsat", "%02d_%04d_%04d.jpg");
        if (!r || r->level != level || level < 6) return std::nullopt;
        r->kind = tile_request::fine_base;
        return r;
    }
    // For history names, the list file's name yields the matching list kind; a frame name is
    // accepted only if it is among the frames for the given time.
    auto named = [&](tile_request::kind_t kind, const std::vector<history_frame>& frames,
                     const char* list) -> std::optional<tile_request> {
        tile_request r;
        r.name = id;
        if (id == list) {
            r.kind = kind == tile_request::clouds ? tile_request::cloud_list : tile_request::sst_list;
            return r;
        }
        for (const auto& f : frames)
            if (f.name == id) {
                r.kind = kind;
                return r;
            }
        return std::nullopt;
    };
    if (type == "clouds_500m") return named(tile_request::clouds, cloud_frames(now), cloud_list_name);
    if (type == "sst") return named(tile_request::sst, sst_frames(now), sst_list_name);
    return std::nullopt;
}

// The frame lists are computed once from now; parse_tile recomputes them from the same time on
// each request.
tile_source::tile_source(const earth_imagery& earth, std::time_t now)
    : earth_(earth), now_(now), clouds_(cloud_frames(now)), ssts_(sst_frames(now)) {}

// Returns the time of the named frame. An unknown name falls back to the last frame's time, and an
// empty list gives 0.
std::time_t tile_source::frame_time(const std::vector<history_frame>& frames, const std::string& name) const {
    for (const auto& f : frames)
        if (f.name == name) return f.time;
    return frames.empty() ? 0 : frames.back().time;
}

picture tile_source::make_picture(const tile_request& r) const {
    switch (r.kind) {
        case tile_request::base:
        case tile_request::fine_base:
            return earth_.render(r.map_style, window_of(r.level, r.row, r.column), r.level >= 3);
        case tile_request::near_real_time: {
            // Today's picture: the surface with the day's clouds over it.
            auto image = earth_.render(earth_imagery::standard, window_of(r.level, r.row, r.column), false);
            if (!image) return image;
            geo_window w = window_of(r.level, r.row, r.column);
            std::time_t when = nrt_time() + 43200;
            for (int y = 0; y < image->height(); ++y) {
                double lat = w.north - (y + 0.5) * w.degrees_per_y;
                std::uint8_t* row = image->row(y);
                for (int x = 0; x < image->width(); ++x) {
                    float c = cloud_cover(w.west + (x + 0.5) * w.degrees_per_x, lat, when) * 0.85f;
                    for (int k = 0; k < 3; ++k)
                        row[3 * x + k] =
                            static_cast<std::uint8_t>(row[3 * x + k] + (245 - row[3 * x + k]) * c);
                }
            }
            return image;
        }
        case tile_request::stars:
            return star_sky();
        case tile_request::clouds:
            // Frame pictures are looked up by name in the lists fixed at construction.
            return cloud_picture(frame_time(clouds_, r.name), history_width, history_height);
        case tile_request::sst:
            return sst_picture(earth_, frame_time(ssts_, r.name), history_width, history_height);
        default:
            return nullptr;
    }
}

// Parses the request and serves lists straight from the stored frames; every other kind is
// rendered and encoded, and whole-globe results are cached under the pair of type and id.
std::optional<resource> tile_source::make(const std::string& type, const std::string& id) const {
    auto r = parse_tile(type, id, now_);
    if (!r) return std::nullopt;
    if (r->kind == tile_request::cloud_list) return resource{cloud_list_xml(clouds_), clouds_.back().time};
    if (r->kind == tile_request::sst_list) return resource{sst_list_xml(ssts_), ssts_.back().time};
    bool whole_globe = r->kind == tile_request::stars || r->kind == tile_request::clouds ||
                       r->kind == tile_request::sst || r->level == 0;
    auto key = std::make_pair(type, id);
    // The cache is checked under the lock, but the picture is made without it. Two threads may
    // therefore render the same tile, and emplace keeps whichever entry was inserted first.
    if (whole_globe) {
        std::lock_guard lock(cache_mutex_);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    resource made;
    auto image = make_picture(*r);
    if (!image) return std::nullopt;
    // Sea-surface-temperature frames are PNG; everything else is JPEG at quality 85.
    made.body = r->kind == tile_request::sst ? encode_png(*image) : encode_jpeg(*image, 85);
    switch (r->kind) {
        case tile_request::clouds:
            made.modified = frame_time(clouds_, id);
            break;
        case tile_request::sst:
            made.modified = frame_time(ssts_, id);
            break;
        case tile_request::near_real_time:
            made.modified = nrt_time();
            break;
        default:
            made.modified = earth_.modified();
    }
    // An empty encoding counts as failure and is not cached.
    if (made.body.empty()) return std::nullopt;
    if (whole_globe) {
        std::lock_guard lock(cache_mutex_);
        cache_.emplace(key, made);
    }
    return made;
}

}  // namespace sample
