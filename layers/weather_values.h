// The weather layer's pure rules: one observation row in the user's units, the icon of a sky and
// precipitation by day or night, the daylight test against the sun, and the 16-point compass.
#pragma once

#include <cstdint>
#include <string>

#include "engine/camera_state.h"

// One row of table observations. An empty code means no row was found; the values are then zero.
struct observation {
    std::string ccode;
    float temperature = 0, wind_speed = 0, pressure = 0, dew = 0, vis = 0;
    int wind_dir = 0, humidity = 0, tend = 0, sky = 0, precip = 0;
};

// Stored units (Celsius, km/h, hPa, km) to Fahrenheit, mph, inches of mercury and miles, in single
// precision.
void to_imperial(observation& o);
float celsius_to_fahrenheit(float celsius);

// The icon number 1 to 35 of the weather: the precipitation code decides alone unless it is 0.
int weather_icon_number(int sky, int precip, bool by_day);

// (cos lat cos lon, sin lat, cos lat sin lon) in single precision, degrees turned by the single-precision
// pi / 180.
float3 place_unit_vector(float latitude, float longitude);
// The direction towards the sun in the frame of place_unit_vector, from the engine's sun_direction.
float3 towards_sun();
// True when the sun stands higher than about 11.5 degrees below the place's horizon (dot product above
// -0.2).
bool is_daylight(const float3& unit);

// The UI text key of the compass point of a direction in degrees ("dir:n" .. "dir:nnw").
const char* compass_key(std::int16_t degrees);
// The UI text of that key.
std::string compass_text(std::int16_t degrees);
