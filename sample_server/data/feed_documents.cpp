/*
 * Builds the sample server's XML feeds of earthquakes, storms, volcanoes, wildfires, icebergs,
 * fire detections, buoy and city observations and city forecasts from fixed place tables and
 * seeded pseudo-random picks. Nearly every varying value comes from pick, which hashes a feed
 * seed, an item index, a field number and the day, so a feed repeats within a UTC day and changes
 * at the next. choose_sites picks the weather cities, webcams and buoys, using the water mask for
 * the buoys, and feed_documents then reads those sites and the imagery to fill one map keyed by
 * feed name.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "sample_server/data/documents.h"
#include "sample_server/data/history_frames.h"
#include "sample_server/data/noise.h"
#include "sample_server/data/xml_text.h"

namespace sample {

std::string webcams_document(const sample_sites& sites, const page_addresses& addresses);

namespace {

constexpr double day_seconds = 86400.0;

// Times are written as Julian days with six decimals, a resolution of about 0.09 seconds.
std::string jd(std::time_t t) {
    return fixed(julian_day(t), 6);
}

// A stable pseudo-random number in [0, 1) for a feed, an item and a field, changing with the day.
float pick(std::uint32_t feed, int item, int field, std::time_t now) {
    // now / 86400 is the day count since the epoch, so every pick with the same seed, item and
    // field agrees from one UTC midnight to the next.
    return unit_hash(item, field, static_cast<std::int32_t>(now / 86400), feed);
}

// Seismically active places; quakes scatter around them.
struct zone {
    const char* region;
    double lat, lon;
};
const zone seismic[] = {
    {"near the east coast of Honshu, Japan", 38.3, 142.4},
    {"Kuril Islands", 46.5, 152.0},
    {"Kamchatka, Russia", 53.0, 160.0},
    {"Andreanof Islands, Alaska", 51.5, -176.0},
    {"southern Alaska", 61.2, -150.0},
    {"northern California", 40.3, -124.5},
    {"central California", 36.2, -120.8},
    {"Oaxaca, Mexico", 16.2, -97.5},
    {"offshore Guatemala", 13.5, -91.5},
    {"central Peru", -12.1, -77.5},
    {"offshore central Chile", -33.5, -72.0},
    {"Tonga", -20.5, -174.5},
    {"Fiji region", -18.0, 178.0},
    {"Vanuatu", -16.5, 168.0},
    {"New Britain, Papua New Guinea", -5.5, 151.5},
    {"southern Sumatra, Indonesia", -4.0, 101.0},
    {"Mindanao, Philippines", 7.0, 126.5},
    {"Taiwan", 23.8, 121.6},
    {"Hindu Kush, Afghanistan", 36.5, 70.8},
    {"western Turkey", 39.0, 28.0},
    {"Crete, Greece", 35.0, 25.5},
    {"central Italy", 42.8, 13.1},
    {"Iceland", 64.0, -21.5},
    {"Mid-Atlantic Ridge", 7.5, -35.0},
    {"North Island, New Zealand", -38.5, 176.5},
    {"Hawaii", 19.4, -155.3},
};

std::string quake_feed(const char* feed, double hours, double min_magnitude, double max_magnitude, int count,
                       const page_addresses& a, std::time_t now) {
    // Character 6 of "usgs_m25" is '2', giving seed 25, and of "usgs_m1" is '1', giving seed 1, so
    // the two quake feeds scatter differently.
    std::uint32_t seed = feed[6] == '2' ? 25u : 1u;
    std::string body;
    for (int i = 0; i < count; ++i) {
        // pick stays below 1, so the index stays below the table's length.
        const zone& z = seismic[static_cast<std::size_t>(pick(seed, i, 0, now) * std::size(seismic))];
        // Each quake lies within 1.5 degrees of its zone's centre in both latitude and longitude.
        double lat = z.lat + (pick(seed, i, 1, now) - 0.5) * 3.0;
        double lon = z.lon + (pick(seed, i, 2, now) - 0.5) * 3.0;
        if (lon > 180) lon -= 360;
        // Small quakes are far more common than large ones.
        double m = min_magnitude + (max_magnitude - min_magnitude) * std::pow(pick(seed, i, 3, now), 3.0f);
        // Each quake falls within the last hours before now: 168 for the M2.5 feed, 24 for the M1
        // feed.
        std::time_t when = now - static_cast<std::time_t>(pick(seed, i, 4, now) * hours * 3600);
        char title[160];
        std::snprintf(title, sizeof title, "M %.1f - %s (sample data)", m, z.region);
        char depth[32];
        // Depths run from 5 to 125 km, squared so shallow ones are most common.
        std::snprintf(depth, sizeof depth, "%.1f km", 5 + 120 * std::pow(pick(seed, i, 5, now), 2.0f));
        body +=
            xml_element("quake", {{"title", title},
                                  {"time", jd(when)},
                                  {"latitude", fixed(lat, 3)},
                                  {"longitude", fixed(lon, 3)},
                                  {"magnitude", fixed(m, 1)},
                                  {"depth", depth},
                                  {"link", a.pages + "quakes/" + feed + "-" + std::to_string(i) + ".html"}});
    }
    return xml_document(feed, body);
}

// Three storms: an Atlantic hurricane, a western Pacific typhoon and a southern Indian Ocean cyclone,
// each with four days of track every six hours and five predicted points.
std::string storms_feed(const page_addresses& a, std::time_t now) {
    struct storm {
        const char* name;
        double lat, lon, dlat, dlon;  // start and movement per six hours
        int category_base, peak;      // categories: 3-7 hurricane, 8-12 typhoon, 13+ cyclone
    };
    const storm storms[] = {{"Alda", 14.0, -45.0, 0.45, -1.1, 0, 6},
                            {"Bento", 12.0, 140.0, 0.5, -0.9, 5, 11},
                            {"Corin", -12.0, 75.0, -0.45, -0.8, 10, 15}};
    // last is now rounded down to a six-hour boundary; the k = 15 point falls on it, k = 0 is 90
    // hours earlier, and k from 16 to 20 are the five forecast points after it.
    std::time_t last = now / 21600 * 21600;
    std::string storms_body, data_body;
    for (int s = 0; s < 3; ++s) {
        const storm& st = storms[s];
        std::string id = std::to_string(s + 1);
        int max_wind = 0, min_pressure = 1010;
        for (int k = 0; k < 21; ++k) {
            bool predicted = k >= 16;
            std::time_t when = last - (15 - k) * 21600;
            // The k² term bends the track poleward in the storm's own hemisphere, since its sign
            // follows the starting latitude.
            double lat = st.lat + st.dlat * k + 0.03 * k * k * (st.lat > 0 ? 1 : -1);
            double lon = st.lon + st.dlon * k;
            // Strengthens to its peak, then weakens a little in the forecast.
            int step = std::min(k, 15);
            // The first three steps are category 1 and the next three category 2; after that every
            // three steps add one, from category_base + 3 up to peak. For Bento (base 5, peak 11)
            // step 6 gives 8 and step 15 gives 11, and forecast points reuse step 15's category.
            int cat = step < 3 ? 1 : step < 6 ? 2 : std::min(st.peak, st.category_base + 3 + (step - 6) / 3);
            if (cat < 3) cat = step < 3 ? 1 : 2;
            // Wind follows the category's place in its block of five: category 11 gives 65 + 18 ×
            // 3 = 119, category 8 gives 65.
            int wind = cat <= 1 ? 30 : cat == 2 ? 50 : 65 + 18 * ((cat - 3) % 5);
            // Example: wind 119 at category 11 gives 1010 − 59 − 15 = 936.
            int pressure = 1010 - wind / 2 - (cat >= 3 ? 15 : 0);
            // Only past points count toward the reported highest wind and lowest pressure.
            if (!predicted) {
                max_wind = std::max(max_wind, wind);
                min_pressure = std::min(min_pressure, pressure);
            }
            data_body += xml_element("data", {{"id", id},
                                              {"prediction", predicted ? "1" : "0"},
                                              {"time", jd(when)},
                                              {"lat", fixed(lat, 2)},
                                              {"lon", fixed(lon, 2)},
                                              {"cat", std::to_string(cat)},
                                              {"wind", std::to_string(wind)},
                                              {"pressure", std::to_string(pressure)}});
        }
        storms_body += xml_element("storm", {{"id", id},
                                             {"name", std::string(st.name) + " (sample)"},
                                             {"info_url", a.pages + "storms/" + id + ".html"},
                                             {"max_winds", std::to_string(max_wind)},
                                             {"min_pressure", std::to_string(min_pressure)},
                                             {"last_update", jd(last)}});
    }
    // Every storm element comes before every track point in the document.
    return xml_document("storms", storms_body + data_body);
}

std::string wildfires_feed(const page_addresses& a, std::time_t now) {
    struct fire {
        const char* name;
        double lat, lon;
    };
    const fire fires[] = {
        {"Cedar Ridge", 38.9, -120.6}, {"Dry Creek", 44.2, -116.1},  {"Pine Hollow", 34.4, -118.3},
        {"Kelso Lake", 58.6, -122.7},  {"Red Gum", -36.9, 146.2},    {"Blue Range", -33.7, 150.3},
        {"Serra Alta", 40.1, -7.9},    {"Kalamos Hill", 38.2, 23.9}, {"Little Dune", 32.4, -110.8}};
    std::string body;
    for (int i = 0; i < static_cast<int>(std::size(fires)); ++i) {
        const fire& f = fires[i];
        // Updated within the last two days; the origin lies 1 to 9 days before that update.
        std::time_t updated = now - static_cast<std::time_t>(pick(5u, i, 0, now) * 2 * day_seconds);
        std::time_t origin = updated - static_cast<std::time_t>((1 + pick(5u, i, 1, now) * 8) * day_seconds);
        int perc = static_cast<int>(pick(5u, i, 2, now) * 100);
        // Sizes run from 200 to 8200, squared toward small fires; personnel grows by one for each
        // 15 of size.
        int size = static_cast<int>(200 + 8000 * std::pow(pick(5u, i, 3, now), 2.0f));
        body += xml_element("incident", {{"title", std::string(f.name) + " Fire (sample data)"},
                                         {"link", a.pages + "wildfires/" + std::to_string(i) + ".html"},
                                         {"updated", jd(updated)},
                                         {"origin", jd(origin)},
                                         {"longitude", fixed(f.lon, 3)},
                                         {"latitude", fixed(f.lat, 3)},
                                         {"perc", std::to_string(perc)},
                                         {"size", std::to_string(size)},
                                         {"personnel", std::to_string(20 + size / 15)}});
    }
    return xml_document("wildfires", body);
}

std::string icebergs_feed(std::time_t now) {
    struct berg {
        const char* id;
        const char* size;
        double lat, lon;
        bool pictured;
    };
    const berg bergs[] = {{"SB-01", "32x11", -66.5, -48.0, true},  {"SB-02", "18x6", -70.2, -12.5, false},
                          {"SB-03", "41x14", -74.8, -165.0, true}, {"SB-04", "9x4", -62.4, 95.0, false},
                          {"SB-05", "12x5", -68.0, 150.0, false},  {"SB-06", "25x8", -60.2, -55.5, true}};
    std::string body;
    // Observations fall on UTC midnights three days apart, k = 9 being today's and k = 0 being 27
    // days earlier.
    std::time_t today = now / 86400 * 86400;
    for (int b = 0; b < static_cast<int>(std::size(bergs)); ++b)
        for (int k = 0; k < 10; ++k) {
            std::time_t when = today - (9 - k) * 86400 * 3;
            // Drifting west with the coastal current and slowly north.
            double lat = bergs[b].lat + 0.05 * k;
            double lon = bergs[b].lon - 0.25 * k;
            // An empty image_link marks a berg without a picture; longitudes below -180 are
            // wrapped by 360.
            body += xml_element("iceberg_obs",
                                {{"id", bergs[b].id},
                                 {"size", bergs[b].size},
                                 {"image_link", bergs[b].pictured ? std::string(bergs[b].id) + ".html" : ""},
                                 {"lat", fixed(lat, 3)},
                                 {"lon", fixed(lon < -180 ? lon + 360 : lon, 3)},
                                 {"jtime", jd(when)}});
        }
    return xml_document("icebergs", body);
}

std::string fires_feed(const earth_imagery& earth, std::time_t now) {
    // Burning seasons of the savannas and forests, as boxes to scatter detections in.
    struct area {
        double south, north, west, east;
    };
    const area areas[] = {{6, 14, -15, 30},     {-18, -6, 15, 35}, {-14, -4, -62, -44},
                          {-17, -11, 125, 142}, {12, 22, 96, 106}, {45, 55, 60, 90}};
    std::string body;
    int made = 0;
    // Candidates where the water mask exceeds 0.3 are skipped, so up to 1200 are tried to make 400
    // detections, and fewer come out if too many land on water.
    for (int i = 0; i < 1200 && made < 400; ++i) {
        const area& a = areas[static_cast<std::size_t>(pick(7u, i, 0, now) * std::size(areas))];
        double lat = a.south + (a.north - a.south) * pick(7u, i, 1, now);
        double lon = a.west + (a.east - a.west) * pick(7u, i, 2, now);
        if (earth.water(lon, lat) > 0.3f) continue;
        // Each detection falls within the last day.
        std::time_t when = now - static_cast<std::time_t>(pick(7u, i, 3, now) * day_seconds);
        body += xml_element("fire", {{"jtime", jd(when)}, {"lat", fixed(lat, 3)}, {"lon", fixed(lon, 3)}});
        ++made;
    }
    return xml_document("fire_obs", body);
}

std::string buoy_obs_feed(const sample_sites& sites, std::time_t now) {
    std::string body;
    // The start of the previous half hour: at 10:47 this rounds down to 10:30 and subtracts 1800,
    // stamping 10:00.
    std::time_t when = now / 1800 * 1800 - 1800;
    for (int i = 0; i < static_cast<int>(sites.buoys.size()); ++i) {
        const buoy_site& b = sites.buoys[static_cast<std::size_t>(i)];
        float water = sea_temperature(b.lon, b.lat, now);
        // Air temperature stays within 1.5 degrees of the sea temperature either way.
        float air = water - 1.5f + 3 * pick(9u, i, 0, now);
        float wind = 2 + 12 * pick(9u, i, 1, now);
        // Gusts are 1.3 times the wind and wave height is 0.5 plus a quarter of the wind speed.
        body += xml_element("bobs", {{"id", b.id},
                                     {"jtime", jd(when)},
                                     {"wd", std::to_string(static_cast<int>(pick(9u, i, 2, now) * 360))},
                                     {"wspd", fixed(wind, 1)},
                                     {"gst", fixed(wind * 1.3f, 1)},
                                     {"wvht", fixed(0.5 + wind * 0.25, 1)},
                                     {"baro", fixed(1000 + 25 * pick(9u, i, 3, now), 1)},
                                     {"atmp", fixed(air, 1)},
                                     {"wtmp", fixed(water, 1)},
                                     {"dewp", fixed(air - 1 - 4 * pick(9u, i, 4, now), 1)},
                                     {"vis", fixed(2 + 8 * pick(9u, i, 5, now), 1)}});
    }
    return xml_document("buoy_obs", body);
}

std::string observations_feed(const sample_sites& sites, std::time_t now) {
    std::string body;
    for (int i = 0; i < static_cast<int>(sites.weather_cities.size()); ++i) {
        const city_record& c = *sites.weather_cities[static_cast<std::size_t>(i)];
        weather_state w = weather_at(c.lat, c.lon, now);
        // Humidity runs from 40 to 95.
        float humidity = 40 + 55 * pick(11u, i, 0, now);
        // tend is -1, 0 or 1; the dew point is the temperature less a fifth of the humidity
        // deficit, so 20 degrees at 70 percent gives 14.
        body += xml_element("observation",
                            {{"ccode", c.code},
                             {"temperature", fixed(w.temperature, 1)},
                             {"wind_speed", fixed(30 * pick(11u, i, 1, now), 1)},
                             {"wind_dir", std::to_string(static_cast<int>(pick(11u, i, 2, now) * 360))},
                             {"humidity", std::to_string(static_cast<int>(humidity))},
                             {"pressure", fixed(995 + 30 * pick(11u, i, 3, now), 1)},
                             {"tend", std::to_string(static_cast<int>(pick(11u, i, 4, now) * 3) - 1)},
                             {"dew", fixed(w.temperature - (100 - humidity) / 5, 1)},
                             {"vis", fixed(5 + 25 * pick(11u, i, 5, now), 1)},
                             {"sky", std::to_string(w.sky)},
                             {"precip", std::to_string(w.precip)}});
    }
    return xml_document("report", body);
}

}  // namespace

std::string volcanoes_document(const page_addresses& a, std::time_t now) {
    struct volcano {
        const char* name;
        const char* location;
        const char* country;
        double lat, lon;
        double days_ago;  // since the last activity
    };
    const volcano volcanoes[] = {
        {"Etna", "Sicily", "IT", 37.748, 14.999, 3},
        {"Stromboli", "Aeolian Islands", "IT", 38.789, 15.213, 1},
        {"Kilauea", "Hawaii", "US", 19.421, -155.287, 20},
        {"Mauna Loa", "Hawaii", "US", 19.475, -155.608, 1100},
        {"Sakurajima", "Kyushu", "JP", 31.593, 130.657, 2},
        {"Popocatepetl", "Puebla", "MX", 19.023, -98.622, 5},
        {"Merapi", "Central Java", "ID", -7.540, 110.446, 9},
        {"Fuego", "Sacatepequez", "GT", 14.473, -90.880, 4},
        {"Erebus", "Ross Island", "AQ", -77.530, 167.170, 60},
        {"Villarrica", "Araucania", "CL", -39.420, -71.930, 45},
        {"Nyiragongo", "North Kivu", "CD", -1.520, 29.250, 400},
        {"Klyuchevskoy", "Kamchatka", "RU", 56.056, 160.642, 12},
        {"Eyjafjallajokull", "South Iceland", "IS", 63.630, -19.620, 5700},
        {"Mount St. Helens", "Washington", "US", 46.200, -122.180, 6200},
        {"Pinatubo", "Luzon", "PH", 15.130, 120.350, 9000},
        {"Vesuvius", "Campania", "IT", 40.821, 14.426, 29000},
        {"Hekla", "South Iceland", "IS", 63.980, -19.700, 9400},
        {"Mayon", "Albay", "PH", 13.257, 123.685, 300},
        {"Ruapehu", "North Island", "NZ", -39.280, 175.570, 2400},
        {"Cotopaxi", "Cotopaxi", "EC", -0.677, -78.436, 800},
        {"Taal", "Batangas", "PH", 14.002, 120.993, 700},
        {"Arenal", "Alajuela", "CR", 10.463, -84.703, 4000},
        {"Piton de la Fournaise", "Reunion", "RE", -21.244, 55.708, 150},
        {"Ol Doinyo Lengai", "Arusha", "TZ", -2.764, 35.914, 1500},
        {"Fuji", "Honshu", "JP", 35.361, 138.728, 116000},
    };
    std::string body;
    for (int i = 0; i < static_cast<int>(std::size(volcanoes)); ++i) {
        const volcano& v = volcanoes[i];
        // days_ago is converted to seconds and counted back from now, so activity dates move with
        // the clock.
        std::time_t last = now - static_cast<std::time_t>(v.days_ago * day_seconds);
        body += xml_element("volcano", {{"name", std::string(v.name) + " (sample data)"},
                                        {"location", v.location},
                                        {"country", v.country},
                                        {"latitude", fixed(v.lat, 3)},
                                        {"longitude", fixed(v.lon, 3)},
                                        {"last_activity", jd(last)},
                                        {"link", a.pages + "volcanoes/" + std::to_string(i) + ".html"}});
    }
    return xml_document("volcanoes", body);
}

weather_state weather_at(double lat, double lon, std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    // In the north season is +1 around day 196 and -1 around day 14 of the year; south of the
    // equator the sign flips.
    double season = std::sin(2 * std::numbers::pi * (tm.tm_yday - 105) / 365.0) * (lat >= 0 ? 1 : -1);
    double c = std::cos(lat * std::numbers::pi / 180);
    float noise = value_noise(static_cast<float>(lon / 8), static_cast<float>(lat / 8),
                              static_cast<float>(static_cast<double>(when) / day_seconds), 41u);
    weather_state w;
    // At the equator c = 1 gives 30 plus the noise term with no seasonal swing; at a pole c = 0
    // gives -25 swinging by up to 12 with the season.
    w.temperature = static_cast<float>(-25 + 55 * c * c + 12 * season * (1 - c) + 8 * (noise - 0.5));
    float cover = cloud_cover(lon, lat, when);
    // Four cover bands choose the sky code; precip is set only above 0.8 cover, by temperature: 40
    // at or below 0, 16 above 24, else 9.
    w.sky = cover < 0.15f ? 2 : cover < 0.4f ? 4 : cover < 0.7f ? 12 : 17;
    if (cover > 0.8f) w.precip = w.temperature <= 0 ? 40 : (w.temperature > 24 ? 16 : 9);
    return w;
}

std::string forecast_document(const sample_sites& sites, const std::string& code, std::time_t now) {
    const city_record* city = nullptr;
    // A linear search; with duplicate codes the last city wins, and an unknown code gives an empty
    // string.
    for (const auto* c : sites.weather_cities)
        if (c->code == code) city = c;
    if (!city) return {};
    std::string body;
    std::time_t today = now / 86400 * 86400;
    for (int d = 0; d < 7; ++d) {
        // Noon UTC of today and the six following days; day_of_week counts Sunday as 1.
        std::time_t noon = today + d * 86400 + 43200;
        weather_state w = weather_at(city->lat, city->lon, noon);
        std::tm tm{};
        gmtime_r(&noon, &tm);
        // The high is 4 above and the low 5 below the noon temperature.
        body += xml_element("day", {{"ccode", code},
                                    {"day_sequence", std::to_string(d + 1)},
                                    {"day_of_week", std::to_string(tm.tm_wday + 1)},
                                    {"high_temp", fixed(w.temperature + 4, 1)},
                                    {"low_temp", fixed(w.temperature - 5, 1)},
                                    {"precip_desc", std::to_string(w.precip)},
                                    {"sky_desc", std::to_string(w.sky)}});
    }
    return xml_document("forecast", body);
}

sample_sites choose_sites(const geography& places, const earth_imagery& earth) {
    sample_sites sites;
    // The sites keep pointers into places.cities, so places must outlive the returned sites and
    // its city list must not be reallocated meanwhile.
    for (const auto& c : places.cities)
        // Weather is observed at every capital and wherever a label shows before the globe comes near.
        if (c.capital || c.range >= 120) sites.weather_cities.push_back(&c);
    const char* const webcam_cities[] = {"Paris",          "Tokyo",     "New York", "Sydney",
                                         "Rio de Janeiro", "Cape Town", "Honolulu", "Vancouver",
                                         "Zürich",         "Singapore", "Cairo",    "Reykjavík"};
    // Only the first city with each name is taken; a name not found is skipped and the codes s01,
    // s02 and on stay consecutive.
    for (const char* name : webcam_cities)
        for (const auto& c : places.cities)
            if (c.name == name) {
                char code[16];
                std::snprintf(code, sizeof code, "s%02d", static_cast<int>(sites.webcams.size()) + 1);
                sites.webcams.push_back(
                    {code, c.code, std::string(name) + " skyline (sample)", c.lat, c.lon, c.range});
                break;
            }
    struct sea {
        const char* name;
        double lat, lon;
    };
    const sea seas[] = {{"Gulf of Maine", 42.5, -68.5},      {"Cape Hatteras", 34.7, -72.5},
                        {"Gulf of Mexico", 25.9, -89.7},     {"Bermuda", 32.3, -65.0},
                        {"Northeast Pacific", 46.1, -131.0}, {"Hawaii", 23.4, -162.3},
                        {"Bay of Biscay", 45.2, -5.0},       {"North Sea", 56.5, 3.0},
                        {"Tropical Atlantic", 0.0, -23.0},   {"Equatorial Pacific", 0.0, -140.0},
                        {"Arabian Sea", 15.0, 65.0},         {"Tasman Sea", -38.0, 158.0},
                        {"Southern Ocean", -50.0, 20.0},     {"East China Sea", 28.0, 126.0},
                        {"Caribbean Sea", 15.0, -75.0},      {"South Atlantic", -30.0, -35.0}};
    for (const auto& s : seas) {
        // Seas the water mask shows as mostly land are dropped, and the ids SB01, SB02 and on
        // number only the kept ones.
        if (earth.water(s.lon, s.lat) < 0.5f) continue;
        char id[16];
        std::snprintf(id, sizeof id, "SB%02d", static_cast<int>(sites.buoys.size()) + 1);
        sites.buoys.push_back({id, std::string("Sample buoy ") + id + " - " + s.name, s.lat, s.lon});
    }
    return sites;
}

std::map<std::string, std::string> feed_documents(const geography&, const sample_sites& sites,
                                                  const earth_imagery& earth, const page_addresses& addresses,
                                                  std::time_t now) {
    std::map<std::string, std::string> feeds;
    // 60 quakes of M2.5 to 7.4 over the past week and 80 of M1.0 to 4.5 over the past day.
    feeds["usgs_m25"] = quake_feed("usgs_m25", 7 * 24, 2.5, 7.4, 60, addresses, now);
    feeds["usgs_m1"] = quake_feed("usgs_m1", 24, 1.0, 4.5, 80, addresses, now);
    feeds["storms"] = storms_feed(addresses, now);
    feeds["xvolcanoes"] = volcanoes_document(addresses, now);
    feeds["wildfires"] = wildfires_feed(addresses, now);
    feeds["icebergs"] = icebergs_feed(now);
    feeds["fire_obs"] = fires_feed(earth, now);
    feeds["buoy_obs"] = buoy_obs_feed(sites, now);
    feeds["observations"] = observations_feed(sites, now);
    feeds["webcams"] = webcams_document(sites, addresses);
    return feeds;
}

}  // namespace sample
