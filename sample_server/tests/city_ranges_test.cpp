#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "sample_server/data/city_ranges.h"
#include "sample_server/tests/sample_fixture.h"

namespace {

sample::city_record city(const char* name, double lat, double lon) {
    sample::city_record c;
    c.name = name;
    c.lat = lat;
    c.lon = lon;
    return c;
}

const sample::geography& places() {
    return sample_test::server().data->places();
}

}  // namespace

// Two labels meet where the globe shows them close: near cities only once the globe comes near, cities on
// the same parallel by their distance along it, cities across the date line as near as they are.
TEST(sample_city_ranges, labels_meet_where_the_globe_shows_their_cities_close) {
    const struct {
        sample::city_record a, b;
        int zoom;
        bool meet;
    } cases[] = {
        {city("London", 51.5, -0.1), city("Paris", 48.9, 2.3), 500, true},
        {city("London", 51.5, -0.1), city("Paris", 48.9, 2.3), 60, false},
        {city("Tokyo", 35.7, 139.8), city("New York", 40.7, -74.0), 500, false},
        // Along the equator a degree is some 4 pixels at the farthest range's zoom, fewer where the globe
        // is seen at a slant.
        {city("Quito", -0.2, -78.5), city("Macapá", 0.0, -45.0), 500, false},
        {city("Quito", -0.2, -78.5), city("Macapá", 0.0, -75.0), 500, true},
        // Far north, a degree of longitude is short.
        {city("Nome", 64.5, -165.4), city("Anadyr", 64.7, 177.5), 500, true},
        {city("Nome", 64.5, -165.4), city("Anadyr", 64.7, 177.5), 60, false},
        {city("Suva", -18.1, 178.4), city("Nukualofa", -21.1, -175.2), 500, true},
        {city("Suva", -18.1, 178.4), city("Nukualofa", -21.1, -175.2), 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.name + " and " + c.b.name + " at " + std::to_string(c.zoom));
        EXPECT_EQ(sample::labels_meet(c.a, c.b, c.zoom), c.meet);
        EXPECT_EQ(sample::labels_meet(c.b, c.a, c.zoom), c.meet);
    }
}

// At each range's zoom, the labels of every city shown there keep apart; every city has one of the ranges.
TEST(sample_city_ranges, the_labels_shown_at_each_range_keep_apart) {
    std::vector<const sample::city_record*> shown;
    std::set<int> ranges(std::begin(sample::display_ranges), std::end(sample::display_ranges));
    ranges.insert(sample::nearest_range);
    for (const auto& c : places().cities)
        EXPECT_TRUE(ranges.count(c.range)) << c.name << " has the range " << c.range;
    for (const int range : sample::display_ranges) {
        shown.clear();
        for (const auto& c : places().cities)
            if (c.range >= range) shown.push_back(&c);
        int meeting = 0;
        std::string first;
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (sample::labels_meet(*shown[i], *shown[j], range) && ++meeting == 1)
                    first = shown[i]->name + " and " + shown[j]->name;
        EXPECT_EQ(meeting, 0) << "at " << range << ", " << meeting << " pairs of " << shown.size()
                              << " labels meet, the first " << first;
    }
}

// From the whole globe a few large cities of every part of the world show, more at each nearer range;
// the capitals among the cities of the world list.
TEST(sample_city_ranges, a_few_large_cities_of_every_region_show_from_afar) {
    std::map<std::string, std::string> region_of;
    for (const auto& r : places().regions)
        for (const auto& country : r.countries)
            region_of[country] = r.title;
    std::map<std::string, int> cities_of, far_of;
    std::map<int, int> at_range;
    std::set<std::string> far;
    for (const auto& c : places().cities) {
        ++cities_of[region_of[c.country]];
        for (const int range : sample::display_ranges)
            at_range[range] += c.range >= range;
        if (c.range >= sample::display_ranges[0]) {
            ++far_of[region_of[c.country]];
            far.insert(c.name + ", " + c.country);
        }
    }
    EXPECT_GE(at_range[500], 40);
    EXPECT_LE(at_range[500], 100);
    EXPECT_GT(at_range[250], at_range[500]);
    EXPECT_GT(at_range[120], at_range[250]);
    EXPECT_GT(at_range[60], at_range[120]);
    for (const auto& [region, n] : cities_of)
        EXPECT_TRUE(n < 100 || far_of[region] >= 2)
            << region << " shows " << far_of[region] << " of its " << n << " cities from afar";
    for (const char* expected :
         {"Tokyo, JP", "New Delhi, IN", "New York, US", "Mexico City, MX", "São Paulo, BR", "London, GB",
          "Cairo, EG", "Lagos, NG", "Sydney, AU", "Tehran, IR"})
        EXPECT_TRUE(far.count(expected)) << expected;
    EXPECT_FALSE(far.count("Adrar, DZ")) << "the first city of a country by name is no large city";
}

// Weather is observed at every country's capital, whatever the range of its label: every country with a
// city has observations.
TEST(sample_city_ranges, every_country_with_a_city_has_its_capital_observed) {
    std::set<std::string> observed_codes;
    const std::string& feed = sample_test::server().data->documents().at("observations.xml");
    const std::regex code("ccode=\"([^\"]+)\"");
    for (std::sregex_iterator it(feed.begin(), feed.end(), code), end; it != end; ++it)
        observed_codes.insert((*it)[1]);
    std::map<std::string, int> capitals;
    std::set<std::string> countries, observed;
    for (const auto& c : places().cities) {
        countries.insert(c.country);
        capitals[c.country] += c.capital;
        if (observed_codes.count(c.code)) observed.insert(c.country);
        if (c.capital) {
            EXPECT_TRUE(observed_codes.count(c.code)) << c.name << ", " << c.country;
        }
    }
    EXPECT_EQ(observed, countries);
    for (const auto& country : countries)
        EXPECT_GE(capitals[country], 1) << country;
    const auto paris = std::find_if(places().cities.begin(), places().cities.end(),
                                    [](const auto& c) { return c.name == "Paris" && c.country == "FR"; });
    ASSERT_NE(paris, places().cities.end());
    EXPECT_TRUE(paris->capital) << "the list's comment names Paris the capital of France";
}

// A webcam's icon carries its city's label, so it shows from where the city's label shows, and the labels
// of the webcams' cities keep apart as the cities' own do.
TEST(sample_city_ranges, a_webcam_shows_from_where_its_citys_label_shows) {
    std::map<std::string, int> range_of;
    for (const auto& c : places().cities)
        range_of[c.code] = c.range;
    const std::string& webcams = sample_test::server().data->documents().at("webcams.xml");
    const std::regex webcam("<webcam [^>]*ccode=\"([^\"]+)\"[^>]*disp_range=\"([0-9]+)\"");
    int n = 0;
    for (std::sregex_iterator it(webcams.begin(), webcams.end(), webcam), end; it != end; ++it, ++n) {
        SCOPED_TRACE((*it)[1].str());
        ASSERT_TRUE(range_of.count((*it)[1]));
        EXPECT_EQ(std::stoi((*it)[2]), range_of[(*it)[1]]);
    }
    EXPECT_GE(n, 10);
}
