/*
 * Builds one geography value from the ISO country table, the zone files, the weather locations
 * list and the binned border database. read_geography runs the steps in a fixed order: countries
 * first, then zone1970's zones are registered so they get the lowest zids, then the locations
 * reader walks the XML and registers further zones on demand through the shared zone_registry,
 * then display ranges, border rings and plate boundaries are added. The registry and the reader
 * both append to the same geography, and dst_rules and zone_map rows name a zone by the unique
 * code the registry hands out. An unreadable source raises std::runtime_error.
 */
#include "sample_server/data/geography.h"

#include <expat.h>
#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "sample_server/data/city_ranges.h"

namespace sample {

namespace {

// Reads in binary, so line endings reach the callers unchanged; throws naming the path when the
// file can't be opened.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// std::getline drops a trailing empty field, so "a\tb\t" gives {"a", "b"}, while "a\t\tb" keeps
// the empty middle field.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Hours east of UTC from a POSIX offset ("5", "-5:30", "+3"), which counts hours west.
bool read_offset(const std::string& text, std::size_t& pos, double& hours_east) {
    int sign = 1;
    // The sign is optional and minus flips the direction, so "-5:30" gives 5.5 hours east and "5"
    // gives -5.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) sign = text[pos++] == '-' ? -1 : 1;
    double parts[3] = {0, 0, 0};
    int n = 0;
    while (n < 3) {
        std::size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
            ++pos;
        // Up to three fields, hours:minutes:seconds. No digits at the start fails; no digits after
        // a colon ends the offset with the fields read so far.
        if (pos == start) return n > 0;
        parts[n++] = std::atof(text.substr(start, pos - start).c_str());
        // Recomputed after each field, so hours_east holds the full value whichever field ends the
        // text.
        hours_east = -sign * (parts[0] + parts[1] / 60 + parts[2] / 3600);
        if (pos >= text.size() || text[pos] != ':') break;
        ++pos;
    }
    return true;
}

// Takes either the quoted form "<+03>", returned without its brackets and required non-empty, or a
// run of at least three letters; pos is left just past the name.
bool read_name(const std::string& text, std::size_t& pos, std::string& name) {
    std::size_t start = pos;
    if (pos < text.size() && text[pos] == '<') {
        std::size_t end = text.find('>', pos);
        if (end == std::string::npos) return false;
        name = text.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        return !name.empty();
    }
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])))
        ++pos;
    name = text.substr(start, pos - start);
    return name.size() >= 3;
}

// "Mm.w.d[/time]": month, week (5 = last) and weekday.
bool read_rule_day(const std::string& text, std::size_t& pos, int& nth, int& weekday, int& month) {
    if (pos >= text.size() || text[pos] != 'M') return false;
    int m = 0, w = 0, d = 0, used = 0;
    // %n stores how many characters the three numbers took, so for "M3.2.0,M11.1.0" pos moves by 1
    // + 5 to the comma.
    if (std::sscanf(text.c_str() + pos + 1, "%d.%d.%d%n", &m, &w, &d, &used) != 3) return false;
    pos += 1 + static_cast<std::size_t>(used);
    if (pos < text.size() && text[pos] == '/') {
        ++pos;
        double ignored = 0;
        // A transition time is skipped; the rule keeps only the day.
        read_offset(text, pos, ignored);
    }
    if (m < 1 || m > 12 || w < 1 || w > 5 || d < 0 || d > 6) return false;
    month = m;
    // Week 5 means the last such weekday of the month and is stored as -1: "M10.5.0" gives nth -1,
    // weekday 0 (Sunday), month 10.
    nth = w == 5 ? -1 : w;
    weekday = d;
    return true;
}

}  // namespace

// "EST5EDT,M3.2.0,M11.1.0" gives abbreviation EST, offset -5, daylight EDT, start (2, 0, 3), end
// (1, 0, 11) and has_rule true. A text that ends after the standard offset, or whose rule days
// can't be read, still returns true with has_rule false; only a bad standard name or offset, or a
// bad daylight name, returns false.
bool parse_posix_zone(const std::string& text, std::string& abbreviation, double& offset, dst_rule& rule,
                      bool& has_rule) {
    std::size_t pos = 0;
    has_rule = false;
    if (!read_name(text, pos, abbreviation) || !read_offset(text, pos, offset)) return false;
    if (pos >= text.size()) return true;
    rule = dst_rule{};
    rule.standard = abbreviation;
    if (!read_name(text, pos, rule.daylight)) return false;
    // A daylight offset may follow the daylight name; its value is not kept.
    if (pos < text.size() && text[pos] != ',') {
        double ignored = 0;
        if (!read_offset(text, pos, ignored)) return false;
    }
    if (pos >= text.size() || text[pos] != ',') return true;  // daylight named but without rule
    ++pos;
    if (!read_rule_day(text, pos, rule.s_nth, rule.s_wkday, rule.s_month)) return true;
    if (pos >= text.size() || text[pos] != ',') return true;
    ++pos;
    if (!read_rule_day(text, pos, rule.e_nth, rule.e_wkday, rule.e_month)) return true;
    has_rule = true;
    return true;
}

namespace {

// Zones are added as places name them; each keeps the first zid given to its name.
class zone_registry {
  public:
    // Holds a reference to the geography it fills, so it must not outlive it.
    zone_registry(std::string folder, geography& out) : folder_(std::move(folder)), out_(out) {}

    // A zid is one more than the zone's index in out_.zones. A failed read is cached as 0 as well,
    // so each missing zone file is tried once; an empty name is 0 without a lookup.
    int zid(const std::string& name) {
        if (name.empty()) return 0;
        if (auto it = ids_.find(name); it != ids_.end()) return it->second;
        int id = add(name);
        ids_[name] = id;
        return id;
    }

    // The code of the named zone; empty when the zone can't be read.
    std::string code(const std::string& name) {
        const int id = zid(name);
        // Indexes by zid - 1, the inverse of how add numbers zones.
        return id > 0 ? out_.zones[static_cast<std::size_t>(id) - 1].code : std::string();
    }

  private:
    int add(const std::string& name) {
        // A name holding ".." is refused, so the path can't climb out of the zone folder.
        if (name.find("..") != std::string::npos) return 0;
        std::string data;
        try {
            data = read_file(folder_ + "/" + name);
        } catch (const std::exception&) {
            return 0;
        }
        // The POSIX rule is the file's last line, which must end in a newline: for
        // "...\nEST5EDT\n" the search starts before the final newline, finds the one ahead of
        // EST5EDT, and the footer is the text between them.
        if (data.size() < 2 || data.back() != '\n') return 0;
        std::size_t start = data.rfind('\n', data.size() - 2);
        if (start == std::string::npos) return 0;
        std::string footer = data.substr(start + 1, data.size() - start - 2);
        std::string abbreviation;
        double offset = 0;
        dst_rule rule;
        bool has_rule = false;
        if (!parse_posix_zone(footer, abbreviation, offset, rule, has_rule)) return 0;
        zone_record z;
        // Numbered before the push, so zid - 1 is the index the zone is about to take.
        z.zid = static_cast<int>(out_.zones.size()) + 1;
        z.name = name;
        z.offset = offset;
        z.has_rule = has_rule;
        z.title = name;
        // "America/New_York" gets the title "America/New York".
        std::replace(z.title.begin(), z.title.end(), '_', ' ');
        z.code = unique_code(abbreviation);
        if (has_rule) {
            // The rule row is keyed by the zone's unique code, not by its possibly shared
            // abbreviation.
            rule.standard = z.code;
            out_.rules.push_back(rule);
        }
        out_.zones.push_back(z);
        return z.zid;
    }

    // The rule table and the zone map name a zone by its code, so every zone gets a code of its own: the
    // first zone with an abbreviation takes it ("CST"), the next ones are numbered ("CST2").
    std::string unique_code(const std::string& abbreviation) {
        const int n = ++uses_[abbreviation];
        return n == 1 ? abbreviation : abbreviation + std::to_string(n);
    }

    std::string folder_;
    geography& out_;
    // Name to zid, including 0 for names whose file could not be read.
    std::map<std::string, int> ids_;
    // How many zones have taken each abbreviation so far.
    std::map<std::string, int> uses_;
};

// The first of a list of codes parted by '|'.
std::string first_code(const std::string& codes) {
    // With no '|' find gives npos and the whole text is kept.
    return codes.substr(0, codes.find('|'));
}

}  // namespace

std::string state_code_from_fips(const std::string& state_fips, const std::string& country_fips) {
    std::string code = first_code(state_fips);
    const std::string country = first_code(country_fips);
    // State "US48" with country "US" gives "48"; the prefix is stripped only when something
    // remains after it, so a code equal to the country's is kept whole.
    if (!country.empty() && code.size() > country.size() && code.compare(0, country.size(), country) == 0)
        code.erase(0, country.size());
    return code;
}

namespace {

// Walks the locations list: regions hold countries, countries hold states and cities, states hold
// cities. Weather stations (<location>) are skipped.
class locations_reader {
  public:
    locations_reader(geography& out, zone_registry& zones) : out_(out), zones_(zones) {}

    // The whole document is parsed in one call marked final; on an error the parser is freed
    // before the exception carries expat's message.
    void parse(const std::string& xml) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &locations_reader::on_start, &locations_reader::on_end);
        XML_SetCharacterDataHandler(parser, &locations_reader::on_text);
        XML_SetCommentHandler(parser, &locations_reader::on_comment);
        bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_ERROR;
        std::string error = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
        XML_ParserFree(parser);
        if (!ok) throw std::runtime_error("locations list: " + error);
    }

  private:
    // One open region, country, state or city, filled by its direct child elements as they close.
    struct frame {
        std::string kind;
        std::string name;
        std::string iso;
        std::string fips;
        std::string tz_hint;
        std::string coordinates;
        // Zone ids from <timezones>; for a region, end_country appends member country ISO codes
        // here instead.
        std::vector<std::string> timezones;
        // Cities kept so far inside this place.
        int cities = 0;
        // Computed once by state_code and reused by the state's cities and the state itself.
        std::string state_code;
        bool capital = false;        // a city the list's comment calls its country's capital
        std::size_t first_city = 0;  // a country's first city, in the cities made so far
        bool has_capital = false;    // a country of which a city is the capital
    };

    static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<locations_reader*>(self)->start(name, attributes);
    }
    static void on_end(void* self, const XML_Char* name) { static_cast<locations_reader*>(self)->end(name); }
    static void on_text(void* self, const XML_Char* text, int length) {
        // Text may arrive in pieces; it accumulates until the next start or end tag clears it.
        static_cast<locations_reader*>(self)->text_.append(text, static_cast<std::size_t>(length));
    }
    // The list says in a comment which city is the capital ("The capital of France").
    static void on_comment(void* self, const XML_Char* text) {
        auto& frames = static_cast<locations_reader*>(self)->frames_;
        const std::string comment(text);
        const std::size_t start = comment.find_first_not_of(" \t\n");
        // Counts only while a city is the innermost open place and the comment starts, after
        // leading blanks, with that phrase.
        if (!frames.empty() && frames.back().kind == "city" && start != std::string::npos &&
            comment.compare(start, 14, "The capital of") == 0)
            frames.back().capital = true;
    }

    // The innermost open place of the kind, or null when none is open.
    frame* nearest(const char* kind) {
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

    void start(const std::string& name, const XML_Char** attributes) {
        text_.clear();
        if (name == "region" || name == "country" || name == "state" || name == "city") {
            frame f;
            f.kind = name;
            frames_.push_back(std::move(f));
        }
        // A <timezone id> counts only directly inside <timezones>, and goes to the innermost open
        // place.
        if (name == "timezone" && stack_.size() >= 2 && stack_.back() == "timezones" && !frames_.empty())
            for (int i = 0; attributes[i]; i += 2)
                if (std::string(attributes[i]) == "id") frames_.back().timezones.push_back(attributes[i + 1]);
        // Pushed after the check above, so during it stack_.back() is the parent element.
        stack_.push_back(name);
    }

    void end(const std::string& name) {
        stack_.pop_back();
        // After the pop, stack_.back() is the closing element's parent; a value is taken only when
        // that parent is the innermost place itself, so a nested element's name can't overwrite
        // it, and the first name given wins.
        bool direct = !frames_.empty() && !stack_.empty() && stack_.back() == frames_.back().kind;
        if (direct) {
            frame& f = frames_.back();
            if ((name == "_name" || name == "name") && f.name.empty()) f.name = text_;
            if (name == "iso-code") f.iso = text_;
            if (name == "fips-code") f.fips = text_;
            if (name == "tz-hint") f.tz_hint = text_;
            if (name == "coordinates") f.coordinates = text_;
        }
        text_.clear();
        // Only the innermost place's own end tag closes it; its finisher runs while the frame is
        // still on the stack, so nearest() still finds it and its parents.
        if (frames_.empty() || name != frames_.back().kind) return;
        if (name == "city") end_city();
        if (name == "state") end_state();
        if (name == "country") end_country();
        if (name == "region") end_region();
        frames_.pop_back();
    }

    // Walks from the innermost place outward: a city's tz-hint beats its state's, then its
    // country's; a country without a hint gives its first listed zone. Empty when none is found,
    // which zid turns into 0.
    std::string zone_of_place() {
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
            if (!it->tz_hint.empty()) return it->tz_hint;
            if (it->kind == "country" && !it->timezones.empty()) return it->timezones.front();
        }
        return {};
    }

    void end_city() {
        frame& f = frames_.back();
        frame* country = nearest("country");
        // Cities outside a country with an ISO code, without a name, or without two numbers in
        // coordinates (latitude first, "48.85 2.35") are dropped.
        if (!country || country->iso.empty() || f.name.empty()) return;
        double lat = 0, lon = 0;
        if (std::sscanf(f.coordinates.c_str(), "%lf %lf", &lat, &lon) != 2) return;
        frame* state = nearest("state");
        city_record c;
        char code[16];
        // Codes follow the order cities are kept: the first is C00001.
        std::snprintf(code, sizeof code, "C%05d", static_cast<int>(out_.cities.size()) + 1);
        c.code = code;
        c.name = f.name;
        c.country = country->iso;
        c.state = state ? state_code(*state, *country) : "--";
        c.lat = lat;
        c.lon = lon;
        c.zone = zones_.zid(zone_of_place());
        c.capital = f.capital;
        // out_.cities.size() is the index this city is about to take.
        if (country->cities == 0) country->first_city = out_.cities.size();
        country->has_capital = country->has_capital || f.capital;
        ++country->cities;
        if (state) ++state->cities;
        out_.cities.push_back(c);
    }

    std::string state_code(frame& state, const frame& country) {
        // Cached because a state's cities end before the state does and each asks for its code.
        if (state.state_code.empty()) {
            // The program writes a city's state after its name ("Abilene, Texas"): the state is known by
            // its name, or by its FIPS code when the list names it not.
            std::string code =
                state.name.empty() ? state_code_from_fips(state.fips, country.fips) : state.name;
            // A state without a name or code, or whose name another state of the country took, is
            // numbered, so no two states of a country share a code.
            auto& taken = state_codes_[country.iso];
            // The counter is shared by every country, so numbered codes run S1, S2, ... across the
            // whole list.
            if (code.empty() || taken.count(code)) code = "S" + std::to_string(++unnamed_states_);
            taken.insert(code);
            state.state_code = code;
        }
        return state.state_code;
    }

    void end_state() {
        frame& f = frames_.back();
        frame* country = nearest("country");
        if (!country || country->iso.empty()) return;
        std::string code = state_code(f, *country);
        out_.states.push_back({country->iso, code, f.name});
        // Only a state with a tz-hint gets a zone row; an empty name yields no zone code and
        // map_zone writes nothing.
        map_zone(country->iso, code, f.tz_hint);
    }

    void end_country() {
        frame& f = frames_.back();
        if (f.iso.empty()) return;
        // A country whose list marks no capital gets its first kept city as capital.
        if (f.cities > 0 && !f.has_capital) out_.cities[f.first_city].capital = true;
        if (frame* region = nearest("region")) region->timezones.push_back(f.iso);  // kept as members
        std::vector<std::string> names = f.timezones;
        // Without a <timezones> list, the country's own tz-hint is its one zone.
        if (names.empty() && !f.tz_hint.empty()) names.push_back(f.tz_hint);
        for (const auto& name : names)
            map_zone(f.iso, "--", name);
    }

    // One zone_map row per zone of a country or state, however often the list names it.
    void map_zone(const std::string& country, const std::string& state, const std::string& zone_name) {
        // Looking up the code may read and register a zone that zone1970 did not list; a zone that
        // can't be read gives an empty code and no row.
        const std::string code = zones_.code(zone_name);
        if (code.empty() || !mapped_.insert(country + "|" + state + "|" + code).second) return;
        out_.zone_map.push_back({country, state, code});
    }

    void end_region() {
        frame& f = frames_.back();
        region_record r;
        // Regions are numbered in the order they close: R1, R2, ...
        r.id = "R" + std::to_string(out_.regions.size() + 1);
        r.title = f.name;
        r.countries = f.timezones;
        out_.regions.push_back(r);
    }

    geography& out_;
    zone_registry& zones_;
    std::vector<frame> frames_;
    // Names of all open elements, places or not.
    std::vector<std::string> stack_;
    std::string text_;
    int unnamed_states_ = 0;
    std::map<std::string, std::set<std::string>> state_codes_;
    // Keys "country|state|code" already written to zone_map.
    std::set<std::string> mapped_;
};

// Reads a whole netCDF variable into a vector of the expected length; only int and short are
// handled, and the count must match the variable's size.
template <typename T>
std::vector<T> read_variable(int file, const char* name, std::size_t expected) {
    int var = 0;
    if (nc_inq_varid(file, name, &var) != NC_NOERR)
        throw std::runtime_error(std::string("border file lacks ") + name);
    std::vector<T> values(expected);
    int status;
    if constexpr (std::is_same_v<T, int>)
        status = nc_get_var_int(file, var, values.data());
    else
        status = nc_get_var_short(file, var, values.data());
    if (status != NC_NOERR) throw std::runtime_error(std::string("border file: cannot read ") + name);
    return values;
}

int read_scalar(int file, const char* name) {
    return read_variable<int>(file, name, 1).front();
}

// Political boundaries in bins of the shoreline database: every segment of a bin becomes one ring
// (an open polyline) in degrees.
void read_borders(const std::string& path, geography& out) {
    int file = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &file) != NC_NOERR) throw std::runtime_error("cannot read " + path);
    // The file is closed on the error path as well as the normal one, and the error is rethrown.
    try {
        int bin_minutes = read_scalar(file, "Bin_size_in_minutes");
        int bins_x = read_scalar(file, "N_bins_in_360_longitude_range");
        auto bins = static_cast<std::size_t>(read_scalar(file, "N_bins_in_file"));
        auto segments = static_cast<std::size_t>(read_scalar(file, "N_segments_in_file"));
        auto points = static_cast<std::size_t>(read_scalar(file, "N_points_in_file"));
        auto first_segment = read_variable<int>(file, "Id_of_first_segment_in_a_bin", bins);
        auto segment_count = read_variable<short>(file, "N_segments_in_a_bin", bins);
        auto point_count = read_variable<short>(file, "N_points_for_a_segment", segments);
        auto level = read_variable<short>(file, "Hierarchial_level_of_a_segment", segments);
        auto first_point = read_variable<int>(file, "Id_of_first_point_in_a_segment", segments);
        auto dx = read_variable<short>(file, "Relative_longitude_from_SW_corner_of_bin", points);
        auto dy = read_variable<short>(file, "Relative_latitude_from_SW_corner_of_bin", points);
        // A bin spans bin_minutes of arc; point offsets within it run from 0 to 65535 across that
        // span.
        double size = bin_minutes / 60.0;
        double scale = size / 65535.0;
        for (std::size_t b = 0; b < bins; ++b) {
            // Bins run west to east from longitude 0 and north to south from latitude 90: with
            // 60-minute bins and 360 per row, bin 361 is column 1, row 1, so west 1 and south 88.
            double west = static_cast<double>(b % static_cast<std::size_t>(bins_x)) * size;
            double south = 90.0 - static_cast<double>(b / static_cast<std::size_t>(bins_x) + 1) * size;
            // Counts and offsets are stored as signed shorts; reading them as uint16 recovers
            // values above 32767.
            auto n = static_cast<std::uint16_t>(segment_count[b]);
            // Both loops also stop at the file's segment and point totals.
            for (std::size_t s = static_cast<std::size_t>(first_segment[b]);
                 s < static_cast<std::size_t>(first_segment[b]) + n && s < segments; ++s) {
                if (level[s] != 1 && level[s] != 2) continue;  // 3 are maritime lines
                border_ring ring;
                // Level 1 becomes type 0 (national) and level 2 type 1 (internal).
                ring.type = level[s] - 1;
                auto count = static_cast<std::uint16_t>(point_count[s]);
                for (std::size_t p = static_cast<std::size_t>(first_point[s]);
                     p < static_cast<std::size_t>(first_point[s]) + count && p < points; ++p) {
                    double lon = west + static_cast<std::uint16_t>(dx[p]) * scale;
                    double lat = south + static_cast<std::uint16_t>(dy[p]) * scale;
                    // Longitudes from 0 to 360 are moved into -180 to 180.
                    if (lon > 180) lon -= 360;
                    ring.points.emplace_back(static_cast<float>(lon), static_cast<float>(lat));
                }
                // A segment with fewer than two points draws no line and is dropped.
                if (ring.points.size() >= 2) out.borders.push_back(std::move(ring));
            }
        }
    } catch (...) {
        nc_close(file);
        throw;
    }
    nc_close(file);
}

}  // namespace

geography read_geography(const geography_sources& sources) {
    geography out;
    // Rows are code, tab, name; comments, blank lines and codes not two characters long are
    // skipped.
    for (const auto& line : split(read_file(sources.iso3166), '\n')) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = split(line, '\t');
        if (fields.size() >= 2 && fields[0].size() == 2) out.countries.push_back({fields[0], fields[1]});
    }
    zone_registry zones(sources.zoneinfo, out);
    // Registering zone1970's zones first, in file order, gives them the lowest zids and the bare
    // abbreviation codes before the locations list names any others.
    for (const auto& line : split(read_file(sources.zone1970), '\n')) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = split(line, '\t');
        if (fields.size() >= 3) zones.zid(fields[2]);
    }
    locations_reader(out, zones).parse(read_file(sources.locations));
    // Runs after the locations list, once every city exists.
    assign_display_ranges(out.cities);
    read_borders(sources.borders, out);
    add_plate_boundaries(out);
    // Borders may be empty, but countries, cities and zones must not be.
    if (out.countries.empty() || out.cities.empty() || out.zones.empty())
        throw std::runtime_error("the geography sources hold no countries, cities or zones");
    return out;
}

}  // namespace sample
