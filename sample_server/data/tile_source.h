// Surface tiles made on request: base imagery in the three map styles (levels 0 to 5), fine base
// imagery (levels 6 to 10), near-real-time imagery (levels 0 to 6), the star sky, and the cloud and
// sea-surface-temperature frames and lists; each only under its exact name and inside its level's grid.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sample_server/data/earth_imagery.h"
#include "sample_server/data/history_frames.h"
#include "sample_server/resource_set.h"

namespace sample {

// What a tile name means once parsed; kind follows the client's tile kinds.
struct tile_request {
    enum kind_t { base, clouds, stars, near_real_time, sst, fine_base, cloud_list, sst_list } kind = base;
    int map_style = 0;
    int level = 0;
    int row = 0;
    int column = 0;
    std::string name;
};

constexpr int tile_width = 2700;
constexpr int band_height = 300;
constexpr int globe_height = 1350;

// Rows of a level: 1 at level 0, 9 * 2^(level - 1) above.
int level_rows(int level);

// The history-list names the links table gives out.
inline constexpr const char* cloud_list_name = "cloudhist.xml";
inline constexpr const char* sst_list_name = "ssthist.xml";

// Nothing for a type or name the server does not serve, a name that is not in its canonical form, or a
// tile outside its level's grid.
std::optional<tile_request> parse_tile(const std::string& type, const std::string& id, std::time_t now);

class tile_source {
  public:
    tile_source(const earth_imagery& earth, std::time_t now);
    // The encoded tile, or nothing when the type and id name no tile.
    std::optional<resource> make(const std::string& type, const std::string& id) const;
    // The picture of a parsed request before encoding.
    picture make_picture(const tile_request& request) const;

    const std::vector<history_frame>& clouds() const { return clouds_; }
    const std::vector<history_frame>& ssts() const { return ssts_; }
    // Last-Modified of near-real-time imagery: the start of the current day.
    std::time_t nrt_time() const { return now_ / 86400 * 86400; }

  private:
    std::time_t frame_time(const std::vector<history_frame>& frames, const std::string& name) const;

    const earth_imagery& earth_;
    std::time_t now_;
    std::vector<history_frame> clouds_;
    std::vector<history_frame> ssts_;
    // The whole-globe pictures are asked for often and are the slowest to make.
    mutable std::mutex cache_mutex_;
    mutable std::map<std::pair<std::string, std::string>, resource> cache_;
};

}  // namespace sample
