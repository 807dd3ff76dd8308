// Reads arbitrary bytes as a cloud or sea-temperature history list and sorts the ids it yields into frames.
#include "engine/history_loader.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const hist_parser parsers[] = {hist_parser("cloud_hist/cloud"), hist_parser("sst_hist/sst")};
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::set<std::string> ids;
    parsers[data[0] & 1](in, ids);
    std::size_t frames = 0;
    for (const std::string& id : ids)
        if (is_julian_frame_name(id)) ++frames;
    if (frames > ids.size()) __builtin_trap();
    return 0;
}
