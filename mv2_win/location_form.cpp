/*
 * Holds the location editor's data and moves it between the database and the dialog. open() fills
 * the countries, selects the country remembered in location_editors (which fills its states),
 * fills the zones, then loads the stored city, whose row chooses country, state and zone again.
 * choose_country and choose_state refill the lists that depend on them. ok_enabled and problem
 * judge the typed texts. save_location writes the row and moves the city in city_index.
 * location_editors carries the last country and the code counter from one editor to the next
 * during the run.
 */
#include "mv2_win/location_form.h"

#include <algorithm>

#include <boost/format.hpp>
#include <cmath>
#include <cstdlib>

#include "engine/geo_index.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/form_text.h"

namespace {

void report(const db::db_error& e) {
    report_error(e.what());
}

}  // namespace

location_editor_memory& location_editors() {
    static location_editor_memory memory;
    return memory;
}

bool is_user_location(const std::string& code) {
    // Only the first character counts, so "x" alone and "x12" are both user codes; an empty code
    // never is.
    return !code.empty() && code[0] == 'x';
}

std::string new_location_code() {
    return next_free_code('x', location_editors().location_code_counter,
                          "select count(*) from cities where ccode=?");
}

std::string format_coordinate(double value) {
    return (boost::format("%1%") % value).str();
}

std::string coordinates_problem(const std::string& latitude, const std::string& longitude) {
    if (latitude.empty() || longitude.empty()) return {};
    // Latitude is checked first, so only one message shows at a time even when both fields are
    // wrong.
    if (!number_within(latitude, latitude_limit)) return "The latitude must be a number, -90 to 90.";
    if (!number_within(longitude, longitude_limit)) return "The longitude must be a number, -180 to 180.";
    return {};
}

location_form::location_form(std::string code) : ccode_(std::move(code)) {}

void location_form::open() {
    fill_countries(countries);
    select_country(location_editors().last_location_country);
    fill_time_zones(0);
    load_location(ccode_);
}

// The selection is left alone for an empty id, but the states are filled either way, and that
// resets the state code.
void location_form::select_country(const std::string& id) {
    country_id_ = id;
    if (!id.empty()) countries.select_code(id);
    fill_states(id);
}

void location_form::fill_states(const std::string& id) {
    // Every refill of the states sets the state code back to "--". Any later zone query therefore
    // sees "--" until a state is chosen.
    country_id_ = id;
    states.clear();
    try {
        db::statement s(db::get_connection());
        s.prepare("select state, title from states where country=? order by title", id);
        std::string state, title;
        while (s.fetch(std::tie(state, title)))
            states.add(title, state);
    } catch (const db::db_error& e) {
        report(e);
    }
    // A country with no rows in states leaves its list disabled and state_missing false, so such a
    // city may be stored without a state.
    states.enabled = states.size() > 0;
    state_code_ = "--";
}

void location_form::select_state(const std::string& code) {
    state_code_ = code;
    states.select_code(code);
}

void location_form::fill_time_zones(int zid) {
    zones.clear();
    // The selected zone is the one whose id equals zid. Failing that it is the first entry, and
    // with no rows it is -1. Example: zid 7 over rows with ids 5 and 7 selects index 1; zid 0 over
    // the same rows selects index 0.
    int chosen = -1;
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select ztitle, zid from zone_map as zm, time_zone as tz where country=? and state=? and "
            "zm.zone=tz.zcode",
            std::make_tuple(country_id_, state_code_));
        std::string title;
        int id = 0;
        while (s.fetch(std::tie(title, id))) {
            if (id == zid) chosen = zones.size();
            zones.add(title, std::to_string(id));
        }
    } catch (const db::db_error& e) {
        report(e);
    }
    zones.selected = chosen >= 0 ? chosen : (zones.size() > 0 ? 0 : -1);
}

bool location_form::load_location(const std::string& code) {
    // The code is taken even when no row is found, so a later save writes under it.
    ccode_ = code;
    std::string stored_name, state, country;
    double latitude = 0, longitude = 0;
    int zoneid = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare("select name, latitude, longitude, state, country, zoneid from cities where ccode=?", code);
        if (!s.fetch(std::tie(stored_name, latitude, longitude, state, country, zoneid))) return false;
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
    // The order matters: select_country refills the states and resets the state code, so the
    // stored state can only be set afterwards. The zones come last because their query uses both
    // codes.
    select_country(country);
    select_state(state);
    fill_time_zones(zoneid);
    name = stored_name;  // shown as stored, also a name an older version stored with backslashes
    latitude_text = format_coordinate(latitude);
    longitude_text = format_coordinate(longitude);
    updating_ = true;
    return true;
}

void location_form::choose_country(int index) {
    // The separator is no country: choosing it changes nothing, so a slip onto it loses no state or zone.
    if (countries.valid(index) && countries.codes[static_cast<std::size_t>(index)].empty()) return;
    // An invalid index, such as -1, keeps the current country but still refills states and zones.
    // A valid one is also remembered for the next editor.
    if (countries.valid(index)) {
        countries.selected = index;
        country_id_ = location_editors().last_location_country =
            countries.codes[static_cast<std::size_t>(index)];
    }
    // The refilled states reset the state code to "--", so the zones listed are those stored for
    // this country under that code, and the first of them is selected.
    fill_states(country_id_);
    fill_time_zones(0);
}

void location_form::choose_state(int index) {
    if (states.valid(index)) {
        states.selected = index;
        state_code_ = states.codes[static_cast<std::size_t>(index)];
    }
    fill_time_zones(0);
}

bool location_form::state_missing() const {
    // Example: right after a country with states is chosen, the state code is "--", which is not
    // among the codes, so OK stays greyed until a state is picked.
    return states.size() > 0 &&
           std::find(states.codes.begin(), states.codes.end(), state_code_) == states.codes.end();
}

bool location_form::ok_enabled() const {
    return has_visible_character(name) && !state_missing() &&
           coordinates_in_range(latitude_text, longitude_text);
}

std::string location_form::problem() const {
    // Nothing is said for an untouched form, so a new location does not open with a complaint.
    if (name.empty() && latitude_text.empty() && longitude_text.empty()) return {};
    if (!has_visible_character(name)) return "Enter a name for the location.";
    if (state_missing()) return "Choose the state or province.";
    if (latitude_text.empty() || longitude_text.empty()) return "Enter the latitude and longitude.";
    return coordinates_problem(latitude_text, longitude_text);
}

std::string location_form::save_location() {
    if (!ok_enabled()) return {};
    const double latitude = *parse_coordinate(latitude_text);
    const double longitude = *parse_coordinate(longitude_text);
    const std::string zone = zones.selected_code();
    // Zone codes are the numeric ids written by fill_time_zones; with no zone selected the row
    // gets 0.
    const int zoneid = zone.empty() ? 0 : std::atoi(zone.c_str());
    // A new code is drawn only for a new location, so an update keeps its code.
    if (ccode_.empty()) ccode_ = new_location_code();
    try {
        db::get_connection().execute(
            "replace into cities (ccode, name, state, country, latitude, longitude, zoneid) VALUES(?, ?, ?, "
            "?, "
            "?, ?, ?)",
            std::make_tuple(ccode_, name, state_code_, country_id_, latitude, longitude, zoneid));
    } catch (const db::db_error& e) {
        report(e);
        return {};
    }
    // The index holds the city once, at its new place.
    city_index.remove(ccode_);
    city_index.insert(latitude, longitude, ccode_);
    return ccode_;
}
