// Real places for the sample data: countries from the ISO table, regions, states and cities with their
// coordinates from the weather locations list, time zones and daylight-saving rules from the zone files,
// and border lines from the shoreline database's political boundaries.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sample {

struct country_record {
    std::string id;  // ISO 3166 two-letter code
    std::string name;
};

struct region_record {
    std::string id;
    std::string title;
    std::vector<std::string> countries;
};

struct state_record {
    std::string country;
    std::string code;
    std::string title;
};

struct city_record {
    std::string code;  // "C" and five digits; never starts with x, which marks the user's own cities
    std::string name;
    std::string state;  // "--" when the city belongs to no state
    std::string country;
    double lat = 0;
    double lon = 0;
    int zone = 0;          // zid of its time zone, 0 when unknown
    int range = 0;         // display range, 1 to 1000
    bool capital = false;  // its country's capital, or the country's first city where the list names none
};

// A daylight-saving rule as the dst_rules table holds it: (nth, weekday, month) of its start and end.
struct dst_rule {
    std::string standard;
    std::string daylight;
    int s_nth = 0, s_wkday = 0, s_month = 0, e_nth = 0, e_wkday = 0, e_month = 0;
    bool operator==(const dst_rule&) const = default;
};

struct zone_record {
    int zid = 0;
    std::string name;  // the zone file's name, "Europe/Paris"
    std::string code;  // unique per zone ("CST", "CST2", ...): the key of its dst_rules row and zone_map rows
    std::string title;
    double offset = 0;  // standard offset from UTC in hours
    bool has_rule = false;
};

// The zones of a country or state ("--" for the country as a whole), named by their zone code.
struct zone_map_row {
    std::string country;
    std::string state;
    std::string zone;  // the zcode of a time zone row
};

struct border_ring {
    int type = 0;                                 // 0 national, 1 internal (state)
    std::vector<std::pair<float, float>> points;  // longitude, latitude
};

struct geography {
    std::vector<country_record> countries;
    std::vector<region_record> regions;
    std::vector<state_record> states;
    std::vector<city_record> cities;
    std::vector<zone_record> zones;
    std::vector<dst_rule> rules;
    std::vector<zone_map_row> zone_map;
    std::vector<border_ring> borders;
};

// Reads the rule of a zone file's POSIX footer ("EST5EDT,M3.2.0,M11.1.0"): standard abbreviation and
// offset in hours east of UTC, and the rule when it has one. False for a text it can't read.
bool parse_posix_zone(const std::string& text, std::string& abbreviation, double& offset, dst_rule& rule,
                      bool& has_rule);

struct geography_sources {
    std::string iso3166 = "/usr/share/zoneinfo/iso3166.tab";
    std::string zone1970 = "/usr/share/zoneinfo/zone1970.tab";
    std::string zoneinfo = "/usr/share/zoneinfo";
    std::string locations = "/usr/share/libgweather-4/Locations.xml";
    std::string borders = "/usr/share/gmt-gshhg/binned_border_l.nc";
};

// Adds the tectonic plate boundaries as border rings of type 2.
void add_plate_boundaries(geography& out);

// A state's code from the locations list's FIPS codes: the first of the state's codes (a state may list
// several, parted by '|'), without the country's own code in front; empty when the state has none.
std::string state_code_from_fips(const std::string& state_fips, const std::string& country_fips);

// Throws std::runtime_error naming the file when a source is missing or unreadable.
geography read_geography(const geography_sources& sources = {});

}  // namespace sample
