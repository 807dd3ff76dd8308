// Calendar time as Julian days (days since noon UTC, 1 January 4713 BC, held as a double): conversions
// to and from calendar fields, the local time-zone offset and the clock text shown to the user.
#pragma once

#include <string>

// Proleptic Gregorian calendar for every date; the fields may lie outside their usual ranges.
double julian_day(int year, int month, int day, int hour, int minute, int second);

// Breaks a Julian day into calendar fields (month 1-12, hour 0-23, weekday 0 = Sunday), rounded to the
// nearest second; a time less than half a second before midnight is 00:00:00 of the next day. Days
// outside about +-27 million years, and values that are not numbers, are clamped into that range.
void julian_to_date(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& weekday);

// The current UTC time as a Julian day.
double julian_now();
// Local time minus UTC, in days, with the daylight saving in force now; 0 when it can't be known.
double julian_local_offset();
double julian_utc_to_local(double jd);

// "13:07:09", "1:07:09 pm", "13:07" or "1:07 pm".
std::string format_clock_time(double jd, bool with_seconds, bool clock_24);
