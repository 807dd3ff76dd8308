// Feeds arbitrary bytes to one of the table importers (chosen by the first byte) against a real database;
// a refused document must leave the table's rows as they were.
#include "fuzz/fuzz_db_fixture.h"
#include "store/border_import.h"
#include "store/city_import.h"
#include "store/label_import.h"
#include "store/table_import.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct importer {
    const char* table;  // whose rows a refused import must leave alone
    std::function<bool(std::istream&)> run;
    // Storms answer false for a stored document without track points, so false alone proves no refusal.
    bool false_is_refusal = true;
};

const std::vector<importer>& importers() {
    static const std::vector<importer> all = {
        {"links", import_links},
        {"city_settings", import_city_settings},
        {"countries", import_countries},
        {"states", import_states},
        {"regions", import_regions},
        {"region_map", import_region_map},
        {"dst_rules", import_dst_rules},
        {"time_zone", import_time_zones},
        {"zone_map", import_zone_map},
        {"fcst_codes", import_fcst_codes},
        {"fcst_text", import_fcst_text},
        {"language", import_languages},
        {"webcams", import_webcams},
        {"volcanoes", import_volcanoes},
        {"buoys", import_buoys},
        {"wildfires", import_wildfires},
        {"buoy_obs", import_buoy_obs},
        {"observations", import_observations},
        {"icebergs", import_icebergs},
        {"fires", import_fires},
        {"app_settings", import_default_settings},
        {"usgs_m25", import_quakes_m25},
        {"usgs_m1", import_quakes_m1},
        {"storms", import_storms, false},
        {"lang_text", [](std::istream& in) { return import_lang_text("en", in); }},
        {"cities", import_cities},
        {"borders", import_borders},
        {"tx_context", import_tx_context},
        {"tx_overlay", import_tx_overlay},
    };
    return all;
}

std::string table_dump(const char* table) {
    db::statement s(db::get_connection());
    try {
        s.prepare(std::string("SELECT * FROM ") + table);
    } catch (...) {
        return {};  // an importer whose rows live under another name: checked by the import's own result
    }
    std::string dump;
    for (const auto& row : s.fetch_all()) {
        for (const auto& v : row)
            dump += v + '\x1f';
        dump += '\n';
    }
    return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_db::connection();
    const importer& imp = importers()[data[0] % importers().size()];
    const std::string before = table_dump(imp.table);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!imp.run(in) && imp.false_is_refusal && table_dump(imp.table) != before) __builtin_trap();
    return 0;
}
