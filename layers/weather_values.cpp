/*
 * Turns raw weather values into what the layer shows: metric observations into imperial units, sky
 * and precipitation codes into an icon number picked by day or night, places into unit vectors
 * tested against the sun, and wind bearings into compass text. A caller gets the by_day flag for
 * weather_icon_number from is_daylight on a place_unit_vector.
 */
#include "layers/weather_values.h"

#include <cmath>

#include "store/ui_text.h"

namespace {

constexpr float degrees_to_radians = static_cast<float>(3.14159265358979323846 / 180.0);

// The icon numbers of one sky code by day and by night; several codes share a pair, and some pairs
// give the same number at both times.
struct sky_icons {
    int day, night;
};

sky_icons sky_icon(int sky) {
    switch (sky) {
        case 1:
            return {1, 1};
        case 2:
            return {1, 13};
        case 3:
        case 8:
            return {2, 2};
        case 4:
        case 7:
            return {2, 14};
        case 5:
            return {3, 3};
        case 6:
        case 33:
        case 34:
            return {3, 14};
        case 9:
            return {2, 15};
        case 10:
        case 26:
        case 31:
        case 32:
            return {4, 15};
        case 11:
        case 29:
            return {4, 4};
        case 12:
            return {5, 16};
        case 15:
        case 16:
            return {6, 17};
        case 17:
        case 18:
        case 19:
            return {7, 7};
        case 20:
            return {8, 8};
        case 21:
        case 22:
            return {9, 9};
        case 23:
            return {10, 10};
        case 24:
        case 25:
            return {11, 11};
        case 27:
        case 28:
            return {5, 14};
        case 30:
            return {12, 12};
        default:
            return {6, 6};
    }
}

// Tests run in order and the first match wins; only codes 2 to 6 and 16 to 18 depend on daylight,
// and any unlisted code gives 6, as the sky table's default does.
int precipitation_icon(int p, bool daylight) {
    if (p == 1 || p == 7 || p == 50 || p == 52 || p == 63 || p == 65) return 18;
    if (p >= 2 && p <= 6) return daylight ? 33 : 34;
    if (p == 8) return 33;
    if ((p >= 9 && p <= 11) || p == 51 || p == 53 || p == 64 || p == 66) return 19;
    if ((p >= 12 && p <= 14) || p == 54 || p == 67) return 20;
    if (p == 15) return 32;
    if (p >= 16 && p <= 18) return daylight ? 21 : 35;
    if (p == 19 || p == 20 || p == 55 || (p >= 68 && p <= 70)) return 22;
    if (p == 21 || p == 22) return 23;
    if (p == 23) return 24;
    if (p == 24) return 25;
    if (p == 25 || p == 26) return 26;
    if (p == 27 || p == 29 || p == 31) return 27;
    if (p == 28 || p == 30 || (p >= 32 && p <= 39) || p == 61 || p == 62 || p == 76 || p == 77) return 28;
    if ((p >= 40 && p <= 44) || (p >= 56 && p <= 58) || (p >= 71 && p <= 73)) return 29;
    if (p == 45 || p == 46 || p == 59 || p == 74) return 30;
    if ((p >= 47 && p <= 49) || p == 60 || p == 75) return 31;
    return 6;
}

}  // namespace

// Example: 20 gives 20 * 1.8 + 32 = 68.
float celsius_to_fahrenheit(float celsius) {
    return celsius * 1.8f + 32.0f;
}

// Converts in place, so a second call on the same observation converts it again; a wind speed of
// 16.09 becomes 10.
void to_imperial(observation& o) {
    o.temperature = celsius_to_fahrenheit(o.temperature);
    o.dew = celsius_to_fahrenheit(o.dew);
    o.pressure = o.pressure / 33.865f;
    o.wind_speed = o.wind_speed / 1.609f;
    o.vis = o.vis / 1.609f;
}

// Any nonzero precipitation code decides the icon and the sky code is ignored; with precipitation
// 0, sky code 2 gives 1 by day and 13 by night.
int weather_icon_number(int sky, int precip, bool by_day) {
    if (precip != 0) return precipitation_icon(precip, by_day);
    const sky_icons icons = sky_icon(sky);
    return by_day ? icons.day : icons.night;
}

// The y axis is height, so latitude 0 and longitude 0 give (1, 0, 0) and the north pole gives (0,
// 1, 0).
float3 place_unit_vector(float latitude, float longitude) {
    const float lat = latitude * degrees_to_radians, lon = longitude * degrees_to_radians;
    return {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
}

float3 towards_sun() {
    // The engine keeps the direction away from the sun in its shading frame, whose longitudes run from the
    // antimeridian (a place's normal there is (-x, y, -z) of ours); flipping the height alone turns it into
    // the direction of the sun in our frame.
    const float3 away = sun_direction;
    return {away.x, -away.y, away.z};
}

// The threshold of -0.2 keeps a place in daylight until the sun is about 11.5 degrees below its
// horizon, since acos(-0.2) is about 101.5 degrees.
bool is_daylight(const float3& unit) {
    const float3 sun = towards_sun();
    return unit.x * sun.x + unit.y * sun.y + unit.z * sun.z > -0.2f;
}

// Each row holds the last degree of its sector, so 100 gives "dir:e" and 101 gives "dir:ese";
// north covers 350 to 10 and is tested first, which also catches negative bearings.
const char* compass_key(std::int16_t d) {
    if (d < 11 || d > 349) return "dir:n";
    static const struct {
        int last;
        const char* key;
    } points[] = {{33, "dir:nne"},  {55, "dir:ne"},   {78, "dir:ene"},  {100, "dir:e"},   {123, "dir:ese"},
                  {145, "dir:se"},  {168, "dir:sse"}, {190, "dir:s"},   {213, "dir:ssw"}, {235, "dir:sw"},
                  {258, "dir:wsw"}, {280, "dir:w"},   {303, "dir:wnw"}, {325, "dir:nw"},  {349, "dir:nnw"}};
    for (const auto& p : points)
        if (d <= p.last) return p.key;
    return "dir:n";
}

std::string compass_text(std::int16_t degrees) {
    return ui_text(compass_key(degrees));
}
