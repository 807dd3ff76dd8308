#include "sample_server/data/city_ranges.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

namespace sample {

namespace {

// Large cities of every part of the world, the largest of a part first, by the names the locations list
// gives them and their countries.
const std::pair<const char*, const char*> world_cities[] = {
    {"Tokyo", "JP"},         {"New Delhi", "IN"},    {"New York", "US"},
    {"Mexico City", "MX"},   {"São Paulo", "BR"},    {"London", "GB"},
    {"Moscow", "RU"},        {"Cairo", "EG"},        {"Lagos", "NG"},
    {"Sydney", "AU"},        {"Tehran", "IR"},       {"Johannesburg", "ZA"},
    {"Beijing", "CN"},       {"Los Angeles", "US"},  {"Buenos Aires", "AR"},
    {"Jakarta", "ID"},       {"Kinshasa", "CD"},     {"Istanbul", "TR"},
    {"Bogotá", "CO"},        {"Lima", "PE"},         {"Nairobi", "KE"},
    {"Chicago", "US"},       {"Madrid", "ES"},       {"Bangkok", "TH"},
    {"Riyadh", "SA"},        {"Novosibirsk", "RU"},  {"Manila", "PH"},
    {"Anchorage", "US"},     {"Honolulu", "US"},     {"Perth", "AU"},
    {"Auckland", "NZ"},      {"Dakar", "SN"},        {"Algiers", "DZ"},
    {"Karachi", "PK"},       {"Shanghai", "CN"},     {"Seoul", "KR"},
    {"Paris", "FR"},         {"Rome", "IT"},         {"Berlin", "DE"},
    {"Toronto", "CA"},       {"Houston", "US"},      {"Santiago", "CL"},
    {"Caracas", "VE"},       {"Havana", "CU"},       {"Mumbai", "IN"},
    {"Dhaka", "BD"},         {"Singapore", "SG"},    {"Hong Kong", "HK"},
    {"Khartoum", "SD"},      {"Cape Town", "ZA"},    {"Dar es Salaam", "TZ"},
    {"Abidjan", "CI"},       {"Antananarivo", "MG"}, {"Yakutsk", "RU"},
    {"Vladivostok", "RU"},   {"Almaty", "KZ"},       {"Tashkent", "UZ"},
    {"Ulaanbaatar", "MN"},   {"Urumqi", "CN"},       {"Chengdu", "CN"},
    {"Kolkata", "IN"},       {"Chennai", "IN"},      {"Ho Chi Minh City", "VN"},
    {"Kuala Lumpur", "MY"},  {"Taipei", "TW"},       {"Osaka", "JP"},
    {"Darwin", "AU"},        {"Brisbane", "AU"},     {"Melbourne", "AU"},
    {"Port Moresby", "PG"},  {"Suva", "FJ"},         {"Papeete", "PF"},
    {"Vancouver", "CA"},     {"Montreal", "CA"},     {"Winnipeg", "CA"},
    {"Calgary", "CA"},       {"Seattle", "US"},      {"Denver", "US"},
    {"Atlanta", "US"},       {"Miami", "US"},        {"Washington", "US"},
    {"Dallas", "US"},        {"Phoenix", "US"},      {"Monterrey", "MX"},
    {"Guadalajara", "MX"},   {"Guatemala", "GT"},    {"Panamá", "PA"},
    {"Santo Domingo", "DO"}, {"San Juan", "PR"},     {"Rio de Janeiro", "BR"},
    {"Brasília", "BR"},      {"Manaus", "BR"},       {"Recife", "BR"},
    {"Salvador", "BR"},      {"Belém", "BR"},        {"Quito", "EC"},
    {"La Paz", "BO"},        {"Asunción", "PY"},     {"Montevideo", "UY"},
    {"Punta Arenas", "CL"},  {"Stockholm", "SE"},    {"Kyiv", "UA"},
    {"Warsaw", "PL"},        {"Athens", "GR"},       {"Lisbon", "PT"},
    {"Reykjavík", "IS"},     {"Godthåb", "GL"},      {"Murmansk", "RU"},
    {"Yekaterinburg", "RU"}, {"Omsk", "RU"},         {"Krasnoyarsk", "RU"},
    {"Irkutsk", "RU"},       {"Ankara", "TR"},       {"Jerusalem", "IL"},
    {"Dubai", "AE"},         {"Sanaa", "YE"},        {"Kabul", "AF"},
    {"Colombo", "LK"},       {"Rangoon", "MM"},      {"Hanoi", "VN"},
    {"Wuhan", "CN"},         {"Harbin", "CN"},       {"Kunming", "CN"},
    {"Guangzhou", "CN"},     {"Rabat", "MA"},        {"Tunis", "TN"},
    {"Tripoli", "LY"},       {"Niamey", "NE"},       {"Kano", "NG"},
    {"Kampala", "UG"},       {"Lusaka", "ZM"},       {"Maputo", "MZ"},
    {"Windhoek", "NA"},      {"Adelaide", "AU"},     {"Wellington", "NZ"},
    {"Nouméa", "NC"},
};

constexpr double degree = std::numbers::pi / 180;
// The view's height, to which the globe's radius is proportional.
constexpr double view_height = 680;
// A label's height with its outline, and the pixels kept free between two labels.
constexpr double label_height = 13;
constexpr double margin = 2;

// The globe's radius in pixels at a zoom position: the program's camera looks from 20 globe radii with a
// field that the altitude narrows, which the zoom position (1 to 1000) gives from 0.6 to 1600.
double globe_radius(int zoom_position) {
    const double altitude = (zoom_position - 1) * 1599.4 / 999 + 0.6;
    return view_height * 0.2781 * (1000 / altitude + 0.05);
}

std::size_t letters(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

label_box label_box_of(const city_record& city) {
    // The name at some 4.6 pixels a letter, a space and a temperature such as "-12°F" (26 pixels), and the
    // outline around them.
    const double width = 4.6 * static_cast<double>(letters(city.name)) + 26 + 2;
    return {width / 2, label_height};
}

screen_point label_place(const city_record& city, int zoom_position, double facing_longitude) {
    const double r = globe_radius(zoom_position);
    return {r * std::cos(city.lat * degree) * std::sin((city.lon - facing_longitude) * degree),
            -r * std::sin(city.lat * degree)};
}

bool labels_meet(const city_record& a, const city_record& b, int zoom_position) {
    const label_box ba = label_box_of(a), bb = label_box_of(b);
    const double middle = a.lon + std::remainder(b.lon - a.lon, 360.0) / 2;
    // The globe faces the pair's middle or turns it towards a side, where the labels come closer.
    for (const double turn : {0.0, -30.0, 30.0, -60.0, 60.0}) {
        const double facing = middle + turn;
        if (std::abs(std::remainder(a.lon - facing, 360.0)) >= 90 ||
            std::abs(std::remainder(b.lon - facing, 360.0)) >= 90)
            continue;
        const screen_point pa = label_place(a, zoom_position, facing),
                           pb = label_place(b, zoom_position, facing);
        if (std::abs(pa.x - pb.x) < ba.half_width + bb.half_width + margin &&
            std::abs(pa.y - pb.y) < (ba.height + bb.height) / 2 + margin)
            return true;
    }
    return false;
}

void assign_display_ranges(std::vector<city_record>& cities) {
    // The order in which cities are given a place: the world list, the capitals, the first city of each
    // state, the others.
    std::map<std::pair<std::string, std::string>, std::size_t> listed;
    for (std::size_t i = 0; i < std::size(world_cities); ++i)
        listed.emplace(std::pair<std::string, std::string>(world_cities[i].first, world_cities[i].second), i);
    const std::size_t capital = std::size(world_cities), state_first = capital + 1, other = capital + 2;
    std::vector<std::pair<std::size_t, std::size_t>> order;  // rank, index
    std::set<std::pair<std::string, std::string>> states_seen;
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const city_record& c = cities[i];
        std::size_t rank = other;
        if (auto it = listed.find({c.name, c.country}); it != listed.end()) {
            rank = it->second;
            listed.erase(it);  // the first city of that name in the country
        } else if (c.capital) {
            rank = capital;
        } else if (c.state != "--" && states_seen.insert({c.country, c.state}).second) {
            rank = state_first;
        }
        order.emplace_back(rank, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    for (city_record& c : cities)
        c.range = nearest_range;
    // The cities shown so far, by the height of their place on a globe facing the equator, so that a new
    // city is measured only against those whose labels may stand at its height.
    std::multimap<double, const city_record*> shown;
    std::vector<char> placed(cities.size(), 0);
    // The last rank that each range is open to.
    const std::size_t open_to[] = {capital - 1, capital, state_first, other};
    static_assert(std::size(open_to) == std::size(display_ranges));
    for (std::size_t step = 0; step < std::size(display_ranges); ++step) {
        const int range = display_ranges[step];
        // Labels farther apart in height than this never meet.
        const double reach = (label_height + margin) / globe_radius(range);
        for (const auto& [rank, index] : order) {
            if (rank > open_to[step]) break;
            if (placed[index]) continue;
            city_record& c = cities[index];
            const double height = std::sin(c.lat * degree);
            bool clear = true;
            for (auto it = shown.lower_bound(height - reach);
                 clear && it != shown.end() && it->first <= height + reach; ++it)
                clear = !labels_meet(c, *it->second, range);
            if (!clear) continue;
            c.range = range;
            placed[index] = 1;
            shown.emplace(height, &c);
        }
    }
}

}  // namespace sample
