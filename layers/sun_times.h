// Today's sunrise and sunset of a city on its local clock, from the low-precision formulas for the sun
// (mean longitude, mean anomaly, ecliptic longitude, obliquity), for the city weather window.
#pragma once

#include <string>

// The local clock hours of sunrise and sunset (each above 24 reduced once) at the UTC instant for a place
// (degrees, north and east positive) whose zone is tz hours from UTC. Where the sun does not set the
// half day is 12 hours; where it does not rise both hours are the local noon.
struct sun_hours {
    double rise = 0;
    double set = 0;
};
sun_hours sun_hours_at(double latitude, double longitude, double tz, double julian_utc);

// The two hours as Julian days of the UTC date of julian_utc with the local hour and minute of each
// event; equal values mean there is no time to show.
void sun_times_at(double latitude, double longitude, double tz, double julian_utc, double& sunrise,
                  double& sunset);

// The same for the city now, from its row of table cities and its zone; both 0 for an empty code, an
// unknown city or a database error.
void sun_times(const std::string& city_code, double& sunrise, double& sunset);
