// Builds small tar archives in memory for the frame-list tests, with the sample server's tar writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sample_server/data/encode.h"

namespace fixtures {

inline std::string tar(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<sample::tar_entry> list;
    for (const auto& [name, data] : entries)
        list.push_back({name, data});
    return sample::write_tar(list);
}

}  // namespace fixtures
