// Importers that replace a table with the rows of one downloaded XML document, all or nothing.
#pragma once

#include <istream>
#include <string>
#include <vector>

// The description of one plain table import: where the rows are and which statements replace them.
struct table_import_rule {
    std::string element_path;
    std::vector<std::string> attributes;
    std::string delete_sql;
    std::string insert_sql;
};

// Replaces the table with the rows of the document; false (and the table unchanged) when the document is
// broken or truncated, holds no row at the path, or the database refuses a row.
bool import_xml_table(std::istream& in, const table_import_rule& rule);

bool import_links(std::istream& in);
bool import_city_settings(std::istream& in);
bool import_countries(std::istream& in);
bool import_states(std::istream& in);
bool import_regions(std::istream& in);
bool import_region_map(std::istream& in);
bool import_dst_rules(std::istream& in);
bool import_time_zones(std::istream& in);
bool import_zone_map(std::istream& in);
bool import_fcst_codes(std::istream& in);
bool import_fcst_text(std::istream& in);
bool import_languages(std::istream& in);
bool import_webcams(std::istream& in);
bool import_volcanoes(std::istream& in);
bool import_buoys(std::istream& in);
bool import_wildfires(std::istream& in);
bool import_buoy_obs(std::istream& in);
bool import_observations(std::istream& in);
bool import_icebergs(std::istream& in);
bool import_fires(std::istream& in);
bool import_default_settings(std::istream& in);

// The earthquake feeds: the document element and the table share the name ("usgs_m25" or "usgs_m1").
bool import_quakes(std::istream& in, const std::string& table);
bool import_quakes_m25(std::istream& in);
bool import_quakes_m1(std::istream& in);

// Replaces storms and storm_stats together; true when track points were stored.
bool import_storms(std::istream& in);

// Replaces the UI texts of one language; the other languages keep theirs.
bool import_lang_text(const std::string& lang, std::istream& in);
