// Today's offset from UTC of every time zone, daylight saving included, from the time_zone and dst_rules
// tables.
#pragma once

#include <map>

// One part of a daylight-saving rule: the nth weekday of a month (nth negative: the last; weekday negative:
// nth is the day of the month itself).
struct dst_rule_part {
    int nth = 0;
    int weekday = 0;
    int month = 1;
};

struct dst_rule {
    dst_rule_part start;
    dst_rule_part end;
};

// The day of the month the rule part names in that year.
int rule_day(const dst_rule_part& part, int year);

// Whether the date (year, month 1-12, day) is a daylight-saving day under the rule; false for a rule whose
// weekday or month is out of range.
bool in_daylight_saving(const dst_rule& rule, int year, int month, int day);

// Zone id -> offset from UTC in hours, for the date of the last load.
const std::map<int, double>& zone_offsets();

// Fills zone_offsets for today's UTC date (once, at start-up).
void load_time_zones();

// The same for the UTC date of the given Julian day.
void load_time_zones(double julian_today);

// A zone missing from the map counts as offset 0.
double zone_offset(int zone_id);
