/*
 * Builds a table of each zone's current UTC offset from the database and answers lookups from it.
 * load_time_zones reads every time_zone row, takes the first dst_rules row whose standard matches
 * the zone code, and adds one hour when the given Julian day's date falls inside that rule's
 * window. Each load clears and refills the file-scope map. rule_day and in_daylight_saving turn a
 * rule's month, weekday and nth fields into a day of the month and a yes-or-no answer.
 */
#include "store/time_zones.h"

#include <cmath>
#include <tuple>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"

namespace {

// Keyed by zid; emplace keeps the first row loaded for a duplicate id.
std::map<int, double> offsets;

bool valid_part(const dst_rule_part& p) {
    return p.month >= 1 && p.month <= 12 && p.weekday <= 6;
}

int weekday_of(double jd) {
    return static_cast<int>(static_cast<long long>(jd + 1.5) % 7);
}

int month_of(double jd) {
    int y, m, d, h, mi, s, wd;
    julian_to_date(jd, y, m, d, h, mi, s, wd);
    return m;
}

int day_of(double jd) {
    int y, m, d, h, mi, s, wd;
    julian_to_date(jd, y, m, d, h, mi, s, wd);
    return d;
}

bool on_or_after(const dst_rule_part& p, int year, int month, int day) {
    return p.month < month || (p.month == month && day >= rule_day(p, year));
}

bool on_or_before(const dst_rule_part& p, int year, int month, int day) {
    return month < p.month || (p.month == month && day <= rule_day(p, year));
}

}  // namespace

int rule_day(const dst_rule_part& part, int year) {
    // A negative weekday means nth is already a fixed day of the month.
    if (part.weekday < 0) return part.nth;
    // A weekday of 0..6 is met within the first seven days, and a month outside 1..12 is never reached
    // when stepping back: either would loop for ever.
    if (part.weekday > 6 || part.month < 1 || part.month > 12) return 0;
    double jd = julian_day(year, part.month, 1, 0, 0, 0);
    while (weekday_of(jd) != part.weekday)
        jd += 1;
    // A negative nth asks for the last such weekday. The first match is on day 1..7, so adding 35
    // always passes the month's end, and stepping back a week lands on the last one: a first match
    // on the 3rd of a 31-day month gives day 38, then 31.
    if (part.nth < 0) {
        jd += 35;
        while (month_of(jd) != part.month)
            jd -= 7;
        return day_of(jd);
    }
    // An nth of 0 or 1 keeps the first match; an nth of 2 with a first match on the 3rd gives the
    // 10th.
    for (int i = 1; i < part.nth; ++i)
        jd += 7;
    return day_of(jd);
}

bool in_daylight_saving(const dst_rule& rule, int year, int month, int day) {
    if (!valid_part(rule.start) || !valid_part(rule.end)) return false;
    // When start comes before end, the window lies inside one year and includes both rule days.
    // Otherwise, equal months included, the window wraps over the new year and is the complement
    // of the span from end to start.
    if (rule.start.month < rule.end.month) {
        return on_or_after(rule.start, year, month, day) && on_or_before(rule.end, year, month, day);
    }
    return !(on_or_after(rule.end, year, month, day) && on_or_before(rule.start, year, month, day));
}

const std::map<int, double>& zone_offsets() {
    return offsets;
}

double zone_offset(int zone_id) {
    auto it = offsets.find(zone_id);
    // Unknown ids, and any id before the first load, read as 0 hours.
    return it == offsets.end() ? 0.0 : it->second;
}

void load_time_zones() {
    load_time_zones(julian_now());
}

void load_time_zones(double julian_today) {
    // Because the map is cleared first, a database error leaves only the zones read before it.
    offsets.clear();
    int year, month, day, hour, minute, second, weekday;
    julian_to_date(julian_today, year, month, day, hour, minute, second, weekday);
    try {
        db::connection& conn = db::get_connection();
        db::statement zones(conn);
        zones.prepare("select zid, zcode, zoffset from time_zone");
        int zid = 0;
        std::string zcode;
        float zoffset = 0;
        while (zones.fetch(std::tie(zid, zcode, zoffset))) {
            float offset = zoffset;
            db::statement rules(conn);
            rules.prepare(
                "select s_nth, s_wkday, s_month, e_nth, e_wkday, e_month "
                "from dst_rules where standard=?",
                zcode);
            dst_rule rule;
            // Only the first matching rule row is used; a zone without one keeps its standard
            // offset.
            if (rules.fetch(std::tie(rule.start.nth, rule.start.weekday, rule.start.month, rule.end.nth,
                                     rule.end.weekday, rule.end.month))) {
                if (!valid_part(rule.start) || !valid_part(rule.end)) {
                    report_warning("time zone " + zcode + ": daylight-saving rule out of range, ignored");
                } else if (in_daylight_saving(rule, year, month, day)) {
                    // The hour is added in float and widened to double on insertion.
                    offset = offset + 1.0f;
                }
            }
            offsets.emplace(zid, static_cast<double>(offset));
            zcode.clear();
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}
