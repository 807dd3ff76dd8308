/*
 * Renders the XML text of every reference table, plus the buoy and webcam lists and the text-label
 * overlays, from the geography and the chosen sample sites. Each helper walks one list, emits one
 * element per record through xml_element, and wraps the result with xml_document.
 * reference_documents gathers the outputs in a map keyed by archive entry name. It adds one
 * lang_<code>.xml per language and the volcano document made by volcanoes_document.
 */
#include <cmath>
#include <numbers>
#include <set>

#include "sample_server/data/documents.h"
#include "sample_server/data/xml_text.h"

namespace sample {

namespace {

// Infinities and NaN fail one of the two tests and go to fixed. The 1e9 bound keeps the long long
// cast far inside its range; 5.0 prints as "5", -3.5 goes to fixed with four places.
std::string number(double v) {
    // Whole numbers without decimals keep integer columns tidy.
    if (v == std::floor(v) && std::abs(v) < 1e9) return std::to_string(static_cast<long long>(v));
    return fixed(v, 4);
}

// The short name the server gives a country. The location and webcam editors put the U.S.A. and Canada at
// the top of their country lists and find their rows by these short names.
std::string short_name(const country_record& c) {
    // Only the id "US" is renamed; every other country, Canada included, uses its full name as its
    // short name.
    return c.id == "US" ? "U.S.A." : c.name;
}

std::string countries_xml(const geography& g) {
    std::string body;
    for (const auto& c : g.countries)
        body += xml_element("country", {{"id", c.id}, {"short_name", short_name(c)}, {"long_name", c.name}});
    return xml_document("countries", body);
}

std::string states_xml(const geography& g) {
    std::string body;
    for (const auto& s : g.states)
        body += xml_element("state", {{"country", s.country}, {"state", s.code}, {"title", s.title}});
    return xml_document("states", body);
}

std::string regions_xml(const geography& g) {
    std::string body;
    for (const auto& r : g.regions)
        body += xml_element("region", {{"id", r.id}, {"title", r.title}});
    return xml_document("regions", body);
}

std::string region_map_xml(const geography& g) {
    std::string body;
    for (const auto& r : g.regions)
        for (const auto& c : r.countries)
            body += xml_element("region_map", {{"region", r.id}, {"country", c}});
    return xml_document("regions", body);
}

std::string dst_rules_xml(const geography& g) {
    std::string body;
    for (const auto& r : g.rules)
        body += xml_element("rule", {{"standard", r.standard},
                                     {"daylight", r.daylight},
                                     {"s_nth", std::to_string(r.s_nth)},
                                     {"s_wkday", std::to_string(r.s_wkday)},
                                     {"s_month", std::to_string(r.s_month)},
                                     {"e_nth", std::to_string(r.e_nth)},
                                     {"e_wkday", std::to_string(r.e_wkday)},
                                     {"e_month", std::to_string(r.e_month)}});
    return xml_document("dst_rule", body);
}

std::string time_zones_xml(const geography& g) {
    std::string body;
    for (const auto& z : g.zones)
        body += xml_element("zone", {{"zid", std::to_string(z.zid)},
                                     {"zcode", z.code},
                                     {"ztitle", z.title},
                                     {"zoffset", number(z.offset)}});
    return xml_document("time_zones", body);
}

std::string zone_map_xml(const geography& g) {
    std::string body;
    for (const auto& m : g.zone_map)
        body += xml_element("map", {{"country", m.country}, {"state", m.state}, {"zone", m.zone}});
    return xml_document("zone_map", body);
}

// The importer takes the first seven attributes by position: ccode, country, latitude, longitude, name,
// state, zoneid.
std::string city_list_xml(const geography& g) {
    std::string body;
    // The attributes are listed in exactly the positional order the importer expects; coordinates
    // carry four decimals.
    for (const auto& c : g.cities)
        body += xml_element("city", {{"ccode", c.code},
                                     {"country", c.country},
                                     {"latitude", fixed(c.lat, 4)},
                                     {"longitude", fixed(c.lon, 4)},
                                     {"name", c.name},
                                     {"state", c.state},
                                     {"zoneid", std::to_string(c.zone)}});
    return xml_document("cities", body);
}

std::string city_settings_xml(const geography& g) {
    std::string body;
    for (const auto& c : g.cities)
        body += xml_element("setting", {{"ccode", c.code}, {"disp_range", std::to_string(c.range)}});
    return xml_document("settings", body);
}

// The forecast points are the weather cities under their own codes: a city's own forecast comes without a
// closest-forecast note, a city near one of them gets the note with that city's name.
std::string fcst_loc_xml(const sample_sites& sites) {
    std::string body;
    // weather_cities holds pointers into the city list, so each forecast point reuses its city's
    // code and coordinates.
    for (const auto* c : sites.weather_cities)
        body += xml_element("fc", {{"ccode", c->code}, {"lat", fixed(c->lat, 4)}, {"lon", fixed(c->lon, 4)}});
    return xml_document("fcodes", body);
}

// Sky rows carry precipitation -1 and precipitation rows sky -1, so that a lookup by one code never
// finds a row meant for the other.
std::string forecast_text_xml() {
    struct text {
        int sky, precip;
        const char* short_text;
        const char* full_text;
    };
    std::vector<text> rows;
    // One row for each sky code 0 to 34; codes matched by no branch (0 and 13 to 16) keep the
    // "Cloudy" default.
    for (int sky = 0; sky <= 34; ++sky) {
        const char* s = "Cloudy";
        const char* f = "Cloudy skies";
        if (sky == 1 || sky == 2)
            s = "Clear", f = "Clear skies";
        else if (sky == 3 || sky == 4 || sky == 7 || sky == 8)
            s = "Fair", f = "Partly cloudy";
        else if (sky == 5 || sky == 6 || sky == 33 || sky == 34)
            s = "Pt cloudy", f = "Partly cloudy, some sun";
        else if (sky == 9 || sky == 10 || sky == 11 || sky == 26 || sky == 29 || sky == 31 || sky == 32)
            s = "Hazy", f = "Hazy sunshine";
        else if (sky == 12 || sky == 27 || sky == 28)
            s = "Mostly cldy", f = "Mostly cloudy";
        else if (sky >= 17 && sky <= 19)
            s = "Overcast", f = "Overcast";
        else if (sky == 20)
            s = "Fog", f = "Fog";
        else if (sky == 21 || sky == 22)
            s = "Windy", f = "Windy";
        else if (sky == 23)
            s = "Smoke", f = "Smoke";
        else if (sky == 24 || sky == 25)
            s = "Dust", f = "Blowing dust";
        else if (sky == 30)
            s = "Hot", f = "Hot and sunny";
        rows.push_back({sky, -1, s, f});
    }
    // One row for each precipitation code 1 to 77, giving 35 + 77 = 112 rows in all. The branches
    // are tested in order, so 50 becomes Drizzle rather than Snow, even though 50 ≥ 27. Every code
    // is caught by some branch, so the "Rain" default is never kept.
    for (int p = 1; p <= 77; ++p) {
        const char* s = "Rain";
        const char* f = "Rain";
        if (p == 1 || p == 7 || p == 50 || p == 52 || p == 63 || p == 65)
            s = "Drizzle", f = "Light drizzle";
        else if ((p >= 2 && p <= 6) || p == 8 || p == 15)
            s = "T-storms", f = "Thunderstorms";
        else if ((p >= 9 && p <= 11) || p == 51 || p == 53 || p == 64 || p == 66)
            s = "Rain", f = "Periods of rain";
        else if ((p >= 12 && p <= 14) || p == 54 || p == 67)
            s = "Heavy rain", f = "Heavy rain";
        else if (p >= 16 && p <= 18)
            s = "Showers", f = "Scattered showers";
        else if (p == 19 || p == 20 || p == 55 || (p >= 68 && p <= 70))
            s = "Frz rain", f = "Freezing rain";
        else if (p >= 21 && p <= 24)
            s = "Sleet", f = "Sleet";
        else if (p == 25 || p == 26)
            s = "Hail", f = "Hail";
        else if (p >= 27)
            s = "Snow", f = "Snow";
        rows.push_back({-1, p, s, f});
    }
    std::string body;
    for (const auto& r : rows)
        body += xml_element("fctxt", {{"sky", std::to_string(r.sky)},
                                      {"precip", std::to_string(r.precip)},
                                      {"text", r.short_text},
                                      {"full_text", r.full_text}});
    return xml_document("forecast_text", body);
}

std::string tx_context_xml() {
    std::string body;
    // The ids "country" and "ocean" are the names that the overlay elements give in their context
    // attribute.
    body += xml_element("context", {{"id", "country"},
                                    {"platform", "0"},
                                    {"font", "Arial.ttf"},
                                    {"size", "14"},
                                    {"leading", "0"},
                                    {"tracking", "0"},
                                    {"color", "#FFFFF0D0"},
                                    {"dropshadow", "0.001 -0.001"}});
    body += xml_element("context", {{"id", "ocean"},
                                    {"platform", "0"},
                                    {"font", "Arial.ttf"},
                                    {"size", "16"},
                                    {"leading", "0"},
                                    {"tracking", "1"},
                                    {"color", "#B4D2FFC0"},
                                    {"dropshadow", "0.001 -0.001"}});
    return xml_document("wrap", body);
}

std::string overlay(const std::string& text, const char* context, int type, double lon, double lat, double w,
                    double h, int level, int level_end) {
    // Center and size are each one attribute holding "lon lat" and "w h" with three decimals;
    // language is always "eng" and rotation 0.
    return xml_element("overlay", {{"text", text},
                                   {"context", context},
                                   {"lang", "eng"},
                                   {"type", std::to_string(type)},
                                   {"level", std::to_string(level)},
                                   {"level_end", std::to_string(level_end)},
                                   {"center", fixed(lon, 3) + " " + fixed(lat, 3)},
                                   {"size", fixed(w, 3) + " " + fixed(h, 3)},
                                   {"rotation", "0"}});
}

// A country's name sits at the middle of its cities (longitudes averaged as directions, so that a
// country across the date line is not put on the far side of the globe).
std::string country_labels_xml(const geography& g) {
    // Groups cities by country id; a country with no cities is skipped and gets no label.
    std::map<std::string, std::vector<const city_record*>> by_country;
    for (const auto& c : g.cities)
        by_country[c.country].push_back(&c);
    std::string body;
    for (const auto& country : g.countries) {
        auto it = by_country.find(country.id);
        if (it == by_country.end()) continue;
        double x = 0, y = 0, lat = 0;
        for (const auto* c : it->second) {
            x += std::cos(c->lon * std::numbers::pi / 180);
            y += std::sin(c->lon * std::numbers::pi / 180);
            lat += c->lat;
        }
        // The angle of the summed unit vectors is the mean direction. For cities at 179 and -179,
        // a plain mean gives 0, while this gives ±180. Latitude is a plain mean.
        double lon = std::atan2(y, x) * 180 / std::numbers::pi;
        lat /= static_cast<double>(it->second.size());
        // The label box is 1.2 units wide per character and 2.5 high; "Chile" gets 6.0 × 2.5. Type
        // 1, shown from level 0 to 10.
        double w = 1.2 * static_cast<double>(country.name.size());
        body += overlay(country.name, "country", 1, lon, lat, w, 2.5, 0, 10);
    }
    return xml_document("wrap", body);
}

std::string ocean_labels_xml() {
    struct sea {
        const char* name;
        double lon, lat;
    };
    const sea seas[] = {{"North Pacific Ocean", -160, 25},
                        {"South Pacific Ocean", -130, -30},
                        {"North Atlantic Ocean", -40, 32},
                        {"South Atlantic Ocean", -15, -25},
                        {"Indian Ocean", 80, -20},
                        {"Southern Ocean", 20, -60},
                        {"Arctic Ocean", 0, 84},
                        {"Mediterranean Sea", 18, 35},
                        {"Caribbean Sea", -75, 15},
                        {"Gulf of Mexico", -90, 25},
                        {"Bay of Bengal", 88, 15},
                        {"Arabian Sea", 64, 15},
                        {"South China Sea", 114, 13},
                        {"Coral Sea", 155, -18},
                        {"Tasman Sea", 160, -40},
                        {"Bering Sea", -178, 58},
                        {"Sea of Okhotsk", 150, 55},
                        {"Hudson Bay", -85, 60},
                        {"North Sea", 3, 56},
                        {"Baltic Sea", 19, 58},
                        {"Black Sea", 34, 43},
                        {"Red Sea", 38, 20},
                        {"Sea of Japan", 135, 40},
                        {"Philippine Sea", 130, 20},
                        {"Gulf of Guinea", 3, 2},
                        {"Labrador Sea", -55, 58},
                        {"Norwegian Sea", 2, 68},
                        {"Weddell Sea", -45, -72},
                        {"Ross Sea", -175, -75},
                        {"Arafura Sea", 135, -10}};
    std::string body;
    for (const auto& s : seas)
        body += overlay(s.name, "ocean", 0, s.lon, s.lat,
                        1.3 * static_cast<double>(std::string(s.name).size()), 3.0, 0, 10);
    return xml_document("wrap", body);
}

std::string borders_xml(const geography& g) {
    std::string body;
    for (const auto& ring : g.borders) {
        // Rings are written by hand rather than through xml_element, because their coordinates are
        // element text rather than attributes. The text is one space-separated run "lon lat lon
        // lat …" with each value at three decimals.
        body += "  <ring type=\"" + std::to_string(ring.type) + "\">";
        for (std::size_t i = 0; i < ring.points.size(); ++i) {
            if (i) body += ' ';
            body += fixed(ring.points[i].first, 3) + " " + fixed(ring.points[i].second, 3);
        }
        body += "</ring>\n";
    }
    return xml_document("borders", body);
}

std::string buoys_xml(const sample_sites& sites) {
    std::string body;
    for (const auto& b : sites.buoys)
        body += xml_element("buoy", {{"id", b.id},
                                     {"title", b.title},
                                     {"image", b.id + ".jpg"},
                                     {"lat", fixed(b.lat, 3)},
                                     {"lon", fixed(b.lon, 3)}});
    return xml_document("buoys", body);
}

}  // namespace

std::string webcams_document(const sample_sites& sites, const page_addresses& addresses) {
    std::string body;
    for (const auto& w : sites.webcams)
        body += xml_element("webcam", {{"wcode", w.code},
                                       {"ccode", w.city},
                                       {"title", w.title},
                                       {"image_link", addresses.images + "webcams/" + w.code + ".jpg"},
                                       {"page_link", addresses.pages + "webcams/" + w.code + ".html"},
                                       {"disp_range", std::to_string(w.range)},
                                       {"update_freq", "15"}});
    return xml_document("webcams", body);
}

std::string volcanoes_document(const page_addresses& addresses, std::time_t now);

std::map<std::string, std::string> reference_documents(const geography& places, const sample_sites& sites,
                                                       const std::vector<language_texts>& languages,
                                                       const page_addresses& addresses, std::time_t now) {
    // Keys are archive entry names, all distinct, so no document replaces another. A language with
    // code "eng" adds "lang_eng.xml".
    std::map<std::string, std::string> files;
    files["countries.xml"] = countries_xml(places);
    files["states.xml"] = states_xml(places);
    files["regions.xml"] = regions_xml(places);
    files["region_map.xml"] = region_map_xml(places);
    files["dst_rules.xml"] = dst_rules_xml(places);
    files["time_zones.xml"] = time_zones_xml(places);
    files["zone_map.xml"] = zone_map_xml(places);
    files["city_list.xml"] = city_list_xml(places);
    files["city_settings.xml"] = city_settings_xml(places);
    files["fcst_loc.xml"] = fcst_loc_xml(sites);
    files["forecast_text.xml"] = forecast_text_xml();
    files["lang_codes.xml"] = lang_codes_xml(languages);
    files["tx_context.xml"] = tx_context_xml();
    files["tx_c_overlay.xml"] = country_labels_xml(places);
    files["tx_o_overlay.xml"] = ocean_labels_xml();
    files["borders.xml"] = borders_xml(places);
    files["buoys.xml"] = buoys_xml(sites);
    files["webcams.xml"] = webcams_document(sites, addresses);
    files["xvolcanoes.xml"] = volcanoes_document(addresses, now);
    for (const auto& l : languages)
        files["lang_" + l.code + ".xml"] = lang_text_xml(l);
    return files;
}

}  // namespace sample
