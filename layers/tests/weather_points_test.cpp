// The latitude-sorted nearest-point search must give what the plain scan of the index gives: across the
// date line and over the poles, for ties, at the edge of the reach, and for the remembered last answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "layers/weather_points.h"

namespace {

constexpr double km = 1000.0;
const double unlimited = std::numeric_limits<double>::infinity();

void expect_same(const place_match& sorted, const place_match& scanned, const std::string& where) {
    EXPECT_EQ(sorted.code_text(), scanned.code_text()) << where;
    EXPECT_EQ(sorted.x, scanned.x) << where;
    EXPECT_EQ(sorted.y, scanned.y) << where;
    EXPECT_EQ(sorted.z, scanned.z) << where;
}

TEST(weather_points, sorted_search_finds_the_scans_point_at_the_edges_of_the_map) {
    geo_index index(1);
    const struct {
        double latitude, longitude;
        const char* code;
    } places[] = {
        {10, 179.5, "east"},    {10, -179.8, "west"}, {89.5, 0, "near_n"}, {89.8, 180, "pole_n"},
        {-89.9, 120, "pole_s"}, {-60, -90, "south"},  {0, -1, "tie_w"},    {0, 1, "tie_e"},
        {45, 7, "first"},       {45, 7, "second"},    {30, 60, "lone"},    {-20, 100, "far"},
    };
    for (const auto& p : places)
        index.insert(p.latitude, p.longitude, p.code);

    const struct {
        double latitude, longitude, reach;
        const char* expected;  // empty: nothing within reach
    } cases[] = {
        {10, 179.9, 3000 * km, "west"},  // nearer across the date line
        {10, -179.99, 3000 * km, "west"}, {10, 179.6, 3000 * km, "east"},
        {90, 0, 3000 * km, "pole_n"},      // the pole itself: every longitude meets there
        {89.9, -90, 3000 * km, "pole_n"},  // over the pole to the other side
        {-90, 0, 3000 * km, "pole_s"},    {-90, -180, 3000 * km, "pole_s"},
        {0, 0, 3000 * km, "tie_w"},   // equally near: the one the index holds first
        {45, 7, 1 * km, "first"},     // two points in one place
        {30, 60.5, 60 * km, "lone"},  // about 48 km away
        {30, 60.5, 40 * km, ""},      // just beyond the reach
        {-75, -150, 1000 * km, ""},   // nothing in reach at all
        {-75, -150, unlimited, "pole_s"}, {91, 0, unlimited, ""},  // no cell holds the place
    };
    sorted_points sorted(index);
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.latitude) + ", " + std::to_string(c.longitude);
        const place_match scanned = nearest_point(index, c.latitude, c.longitude, c.reach);
        EXPECT_EQ(scanned.code_text(), c.expected) << where;
        expect_same(sorted.nearest(c.latitude, c.longitude, c.reach), scanned, where);
    }
}

TEST(weather_points, the_remembered_answer_serves_any_reach_and_follows_the_place) {
    geo_index index(1);
    index.insert(50, 10, "a");
    index.insert(40, 10, "b");
    sorted_points sorted(index);
    // A city's icon asks within 1,000 km, then its label within 3,000 km, at one place; then the next city.
    EXPECT_EQ(sorted.nearest(47, 10, 1000 * km).code_text(), "a");
    EXPECT_EQ(sorted.nearest(47, 10, 400 * km).code_text(), "a");  // about 334 km away
    EXPECT_EQ(sorted.nearest(47, 10, 300 * km).code_text(), "");
    EXPECT_EQ(sorted.nearest(42, 10, 1000 * km).code_text(), "b");
    EXPECT_EQ(sorted.nearest(47, 10, 3000 * km).code_text(), "a");
}

TEST(weather_points, sorted_search_matches_the_scan_over_many_places) {
    // Places crowd the poles and the date line as well as the open globe; the queries go everywhere.
    std::uint64_t state = 12345;
    auto uniform = [&state](double low, double high) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int cells : {1, 4, 16}) {
        geo_index index(cells);
        for (int i = 0; i < 1500; ++i) {
            const int kind = i % 3;
            const double latitude = kind == 0 ? uniform(80, 90) * (i % 2 ? 1 : -1) : uniform(-90, 90);
            const double longitude = kind == 1 ? uniform(170, 180) * (i % 2 ? 1 : -1) : uniform(-180, 180);
            index.insert(latitude, longitude, "p" + std::to_string(i));
        }
        sorted_points sorted(index);
        int found = 0;
        for (int i = 0; i < 4000; ++i) {
            const double latitude = i % 5 == 0 ? uniform(85, 90) * (i % 2 ? 1 : -1) : uniform(-90, 90);
            const double longitude = i % 7 == 0 ? uniform(175, 180) * (i % 2 ? 1 : -1) : uniform(-180, 180);
            for (double reach : {300 * km, 1000 * km, 3000 * km, unlimited}) {
                const place_match scanned = nearest_point(index, latitude, longitude, reach);
                found += !scanned.empty();
                expect_same(sorted.nearest(latitude, longitude, reach), scanned,
                            std::to_string(cells) + " cells at " + std::to_string(latitude) + ", " +
                                std::to_string(longitude));
            }
        }
        EXPECT_GT(found, 8000) << "most queries have a point in reach";
    }
}

}  // namespace
