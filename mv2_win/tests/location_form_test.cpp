/*
 * Tests the location dialog's model without a display. Each test opens a location_form on the
 * places fixture's database and drives its country, state and zone choice lists and its text
 * fields. It then checks what the lists hold, whether OK is enabled, what problem() names, and
 * what save_location writes to the cities table and to the shared city_index. The last chosen
 * country and the code counter live in location_editors(), outside any form, so they carry over
 * between forms of one run. sample_places_test swaps the places tables for ones imported from
 * generated documents, to check zone lists built from real zone names.
 */
#include "mv2_win/location_form.h"

#include <gtest/gtest.h>
#include <tuple>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "engine/geo_index.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "sample_server/data/documents.h"
#include "store/table_import.h"

namespace {

using places_test::places_db_test;
using strings = std::vector<std::string>;

class location_form_test : public places_db_test {
  protected:
    // The base fixture comes first so its database exists. The run-wide editor state and the index
    // are then emptied, so a country or code counter left by an earlier test cannot change which
    // country a new form opens on or which code it hands out.
    void SetUp() override {
        places_db_test::SetUp();
        location_editors() = {};
        city_index.clear();
    }
    void TearDown() override {
        // The index is emptied before the database goes, so no entry made by this test's saves is
        // still there when the next test counts.
        city_index.clear();
        places_db_test::TearDown();
    }
    // Counts the entries with the code over every cell of the index, not only the cell the city
    // should sit in. A city that is stored once, or stored and then moved, must give 1; an entry
    // left at the old place would make it 2.
    static int index_entries(const std::string& code) {
        int n = 0;
        for (int c = 0; c < city_index.cell_count(); ++c)
            for (const auto& e : city_index.cell(c))
                n += code == e.code;
        return n;
    }
};

TEST_F(location_form_test, first_and_next_dialog_of_a_run_open_on_the_last_chosen_country) {
    location_form first("");
    first.open();
    // The list starts with "U.S.A." and "Canada" above a "-" separator, followed by every country
    // of the fixture.
    EXPECT_EQ(first.countries.texts,
              (strings{"U.S.A.", "Canada", "-", "Canada", "France", "Georgia", "New Zealand", "U.S.A."}));
    EXPECT_EQ(first.countries.selected, 0) << "the fixed entry at the top";
    EXPECT_EQ(first.states.texts, (strings{"California", "Georgia", "New York"}));
    EXPECT_EQ(first.states.selected, -1);
    // With no state chosen, state_code() gives "--" and only the "Universal" zone is offered.
    EXPECT_EQ(first.state_code(), "--");
    EXPECT_EQ(first.zones.texts, (strings{"Universal"}));
    EXPECT_EQ(first.zones.selected, 0);
    EXPECT_FALSE(first.updating());
    // OK stays off here because no name and no position have been typed yet.
    EXPECT_FALSE(first.ok_enabled());

    // Index 1 is Canada in the fixed part; choosing it records "CA" run-wide, and that is what the
    // next form opens on.
    first.choose_country(1);
    EXPECT_EQ(location_editors().last_location_country, "CA");

    location_form next("");
    next.open();
    EXPECT_EQ(next.countries.selected, 1);
    EXPECT_EQ(next.country_id(), "CA");
    EXPECT_EQ(next.states.texts, (strings{"British Columbia", "Ontario", "West Coast"}));
    EXPECT_EQ(next.states.selected, -1);
    EXPECT_EQ(next.zones.texts, (strings{"Universal"}));

    // The separator is no country: choosing it changes nothing, the state and zone chosen included.
    next.choose_state(0);
    // Choosing British Columbia narrows the zones from "Universal" to that state's own zone.
    EXPECT_EQ(next.zones.texts, (strings{"Pacific Canada"}));
    // Index 2 is the "-" separator.
    next.choose_country(2);
    EXPECT_EQ(next.country_id(), "CA");
    EXPECT_EQ(next.countries.selected_text(), "Canada") << "the separator is never shown as chosen";
    EXPECT_EQ(next.state_code(), "BC");
    EXPECT_EQ(next.zones.texts, (strings{"Pacific Canada"}));
    EXPECT_EQ(location_editors().last_location_country, "CA");
}

TEST_F(location_form_test, a_state_is_known_by_its_code_within_the_country) {
    // Setting the run-wide country directly makes the form open on Canada without any choice in
    // the dialog.
    location_editors().last_location_country = "CA";
    location_form form("");
    form.open();
    form.choose_state(2);  // "West Coast" of Canada; New Zealand has a state of that title too
    EXPECT_EQ(form.state_code(), "YT");
}

TEST_F(location_form_test, ok_needs_a_name_and_coordinates_in_range_and_a_refusal_says_which) {
    struct row {
        const char *name, *lat, *lon;
        bool ok;
        const char* problem;  // the word the reason names, "" for none
    };
    // Each row gives name, latitude and longitude, whether OK must be enabled, and a word the
    // refusal must contain. The empty form is refused with no reason at all. A name of blanks is
    // refused, while " A " passes. When both numbers are bad, the latitude is named first ("abc",
    // "x"). Blanks around a number are accepted (" -33.9 "), but "nan", "inf", "12,5" and
    // "12.5abc" are not.
    for (const row& r : {row{"A", "1", "1", true, ""},
                         row{"", "", "", false, ""},
                         row{"", "1", "1", false, "name"},
                         row{"   ", "1", "1", false, "name"},
                         row{" \t", "1", "1", false, "name"},
                         row{" A ", "1", "1", true, ""},
                         row{"A", "", "1", false, "latitude and longitude"},
                         row{"A", "1", "", false, "latitude and longitude"},
                         row{"A", "90", "-180", true, ""},
                         row{"A", "90.01", "0", false, "latitude"},
                         row{"A", "-91", "0", false, "latitude"},
                         row{"A", "0", "180.5", false, "longitude"},
                         row{"A", "nan", "0", false, "latitude"},
                         row{"A", "0", "-inf", false, "longitude"},
                         row{"A", "inf", "0", false, "latitude"},
                         row{"A", "12.5abc", "0", false, "latitude"},
                         row{"A", "abc", "x", false, "latitude"},
                         row{"A", "12,5", "0", false, "latitude"},
                         row{"A", "0", "abc", false, "longitude"},
                         row{"A", " -33.9 ", "+7", true, ""},
                         row{"A", "-", "0", false, "latitude"}}) {
        SCOPED_TRACE(testing::Message() << r.name << "|" << r.lat << "|" << r.lon);
        location_form form("");
        form.name = r.name;
        form.latitude_text = r.lat;
        form.longitude_text = r.lon;
        EXPECT_EQ(form.ok_enabled(), r.ok);
        const std::string problem = form.problem();
        // A non-empty first character marks a row that expects a reason; "" requires problem() to
        // be empty.
        if (*r.problem)
            EXPECT_NE(problem.find(r.problem), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, "");
    }
}

// A position is the number the whole field spells; anything else in the field is no number at all.
TEST_F(location_form_test, a_field_is_a_number_only_when_the_whole_text_is_one) {
    struct row {
        const char* text;
        std::optional<double> value;
    };
    // Leading or trailing blanks, a sign and an exponent are accepted ("1e1" reads as 10). A lone
    // sign, two signs, hex, a comma, two numbers with a gap, and blanks alone give no value.
    for (const row& r : {row{"12.5abc", std::nullopt}, row{" -33.9", -33.9}, row{"abc", std::nullopt},
                         row{"12,5", std::nullopt}, row{"1e1", 10}, row{"+7", 7}, row{"-33.9\t ", -33.9},
                         row{"", std::nullopt}, row{"  ", std::nullopt}, row{"+", std::nullopt},
                         row{"+-5", std::nullopt}, row{"0x10", std::nullopt}, row{"1 2", std::nullopt}}) {
        SCOPED_TRACE(r.text);
        const std::optional<double> read = parse_coordinate(r.text);
        // The presence check is an ASSERT, so the loop stops before dereferencing a value that is
        // missing.
        ASSERT_EQ(read.has_value(), r.value.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *r.value);
        }
    }
    // Six significant digits with no trailing zeros: 37.774929 gives "37.7749", -122.419416 gives
    // "-122.419", and 10.0 gives "10".
    EXPECT_EQ(format_coordinate(37.774929), "37.7749");
    EXPECT_EQ(format_coordinate(-122.419416), "-122.419");
    EXPECT_EQ(format_coordinate(10.0), "10");
}

TEST_F(location_form_test, new_codes_skip_those_in_use_and_keep_counting_in_the_run) {
    // Three user codes are already taken, so the first free code is x00004.
    for (const char* code : {"x00001", "x00002", "x00003"})
        add_city(code, "Mine", "--", "FR", 1, 1);
    EXPECT_EQ(new_location_code(), "x00004");
    // The counter keeps the number last handed out. The next call then gives x00005 even though
    // x00004 was never saved.
    EXPECT_EQ(location_editors().location_code_counter, 4);
    EXPECT_EQ(new_location_code(), "x00005") << "unsaved codes are not handed out twice";
    // Five digits is only the least width: 123455 + 1 becomes "x123456".
    location_editors().location_code_counter = 123455;
    EXPECT_EQ(new_location_code(), "x123456");
    // An x code marks a user location. A server code such as c1, or an empty code, does not.
    EXPECT_TRUE(is_user_location("x00001"));
    EXPECT_FALSE(is_user_location("c1"));
    EXPECT_FALSE(is_user_location(""));
}

TEST_F(location_form_test, new_location_round_trip_stores_the_name_as_typed) {
    location_form form("");
    form.open();
    form.choose_state(2);  // New York
    // Quotes in the name must reach the table exactly as typed.
    form.name = "O'Hare \"Field\"";
    // Blanks around the position are dropped before the numbers are stored.
    form.latitude_text = "41.97 ";
    form.longitude_text = " -87.9";
    ASSERT_TRUE(form.ok_enabled());
    // The first new code of the run, since SetUp emptied the counter.
    EXPECT_EQ(form.save_location(), "x00001");
    EXPECT_EQ(
        query("select name, state, country, latitude, longitude, zoneid from cities where ccode='x00001'"),
        (store_test::rows_t{{"O'Hare \"Field\"", "NY", "US", "41.97", "-87.9", "2"}}));
    EXPECT_EQ(index_entries("x00001"), 1);

    // Opening a form with an existing code loads that row, and the form counts as updating.
    location_form again("x00001");
    again.open();
    EXPECT_TRUE(again.updating());
    EXPECT_EQ(again.name, "O'Hare \"Field\"");
    EXPECT_EQ(again.states.selected_text(), "New York");
    EXPECT_EQ(again.latitude_text, "41.97");
    again.latitude_text = "42";
    EXPECT_EQ(again.save_location(), "x00001");
    // Stored as a number: the typed "42" reads back as "42.0".
    EXPECT_EQ(query("select name, latitude from cities where ccode='x00001'"),
              (store_test::rows_t{{"O'Hare \"Field\"", "42.0"}}))
        << "a second save adds nothing to the name";
    EXPECT_EQ(index_entries("x00001"), 1) << "the index holds the city once, at its new place";
}

TEST_F(location_form_test, editing_keeps_code_country_and_state_until_a_country_is_chosen) {
    // Sets zone 1 so the zone list has a chosen entry to check against ("Pacific").
    exec("update cities set zoneid=1 where ccode='c1'");
    location_form form("c1");
    form.open();
    EXPECT_EQ(form.country_id(), "US");
    EXPECT_EQ(form.state_code(), "CA");
    EXPECT_EQ(form.zones.selected_text(), "Pacific");
    EXPECT_EQ(form.latitude_text, "37.77");
    // Saving unchanged keeps the city's code, country, state and zone.
    EXPECT_EQ(form.save_location(), "c1");
    EXPECT_EQ(query("select state, country, zoneid from cities where ccode='c1'"),
              (store_test::rows_t{{"CA", "US", "1"}}));

    // Choosing the country again leaves no state chosen: a city of the U.S.A. under no state could never be
    // a webcam's city, so it is not stored until a state is chosen.
    form.choose_country(0);
    // Choosing the country again clears the state to "--". OK is off until a state is chosen, and
    // the stored row stays at CA.
    EXPECT_EQ(form.state_code(), "--");
    EXPECT_FALSE(form.ok_enabled());
    EXPECT_EQ(form.problem(), "Choose the state or province.");
    EXPECT_EQ(form.save_location(), "");
    EXPECT_EQ(query("select state from cities where ccode='c1'"), (store_test::rows_t{{"CA"}}));
    form.choose_state(2);  // New York
    EXPECT_EQ(form.save_location(), "c1");
    EXPECT_EQ(query("select state from cities where ccode='c1'"), (store_test::rows_t{{"NY"}}));
}

// Typing over a listed city: a position that is no number in range, or a name of blanks alone, leaves the
// stored row as it was.
TEST_F(location_form_test, a_position_that_is_no_number_in_range_or_a_blank_name_stores_nothing) {
    // Each case starts from the stored San Francisco row. It must still read "San Francisco" at
    // 37.77 after the refused save, whether the refusal came from an unreadable number, an
    // out-of-range one or a blank name.
    for (const auto& [name, lat, lon] :
         {std::tuple{"San Francisco", "abc", "-122.42"}, std::tuple{"San Francisco", "12,5", "-122.42"},
          std::tuple{"San Francisco", "95", "-122.42"}, std::tuple{"San Francisco", "37.77", "-122.42x"},
          std::tuple{"   ", "37.77", "-122.42"}}) {
        SCOPED_TRACE(std::string(name) + "|" + lat + " " + lon);
        location_form form("c1");
        form.open();
        form.name = name;
        form.latitude_text = lat;
        form.longitude_text = lon;
        EXPECT_FALSE(form.ok_enabled());
        EXPECT_EQ(form.save_location(), "");
        EXPECT_EQ(query("select name, latitude from cities where ccode='c1'"),
                  (store_test::rows_t{{"San Francisco", "37.77"}}));
    }
}

TEST_F(location_form_test, a_name_stored_escaped_by_an_older_version_is_read_as_it_is) {
    // The backslash is part of the stored name. The form shows it as is and writes it back
    // unchanged, without unescaping it.
    add_city("x00009", "O\\'Hare", "CA", "US", 1, 2);
    location_form form("x00009");
    form.open();
    EXPECT_EQ(form.name, "O\\'Hare");
    EXPECT_EQ(form.save_location(), "x00009");
    EXPECT_EQ(query("select name from cities where ccode='x00009'"), (store_test::rows_t{{"O\\'Hare"}}));
}

TEST_F(location_form_test, a_failed_write_reports_no_code_and_leaves_the_index_alone) {
    // With the table gone the insert fails, so the form gives no code. x00001, the code the form
    // would have used, must not appear in the index.
    exec("drop table cities");
    location_form form("");
    form.name = "Lost";
    form.latitude_text = "1";
    form.longitude_text = "2";
    EXPECT_EQ(form.save_location(), "");
    EXPECT_EQ(index_entries("x00001"), 0);
}

// The places tables as the sample server fills them: countries, states, zones and the zone map made from a
// small locations list and the system's own zone files, imported as the program imports them.
class sample_places_test : public location_form_test {
  protected:
    void SetUp() override {
        location_form_test::SetUp();
        // Empties the four places tables the fixture filled, so only the imported rows remain.
        exec("delete from countries; delete from states; delete from time_zone; delete from zone_map");
        sample::geography_sources sources;
        sources.locations = dir_ + "/Locations.xml";
        // A small locations file with the United States (two zones, and California with a hint of
        // one of them) and Canada (one zone).
        std::ofstream(sources.locations)
            << "<gweather format=\"1.0\"><region><name>North America</name>"
               "<country><name>United States</name><iso-code>US</iso-code><fips-code>US</fips-code>"
               "<timezones><timezone id=\"America/New_York\"/><timezone id=\"America/Los_Angeles\"/>"
               "</timezones>"
               "<state><name>California</name><fips-code>US06</fips-code>"
               "<tz-hint>America/Los_Angeles</tz-hint><city><name>Fresno</name>"
               "<coordinates>36.75 -119.77</coordinates></city></state></country>"
               "<country><name>Canada</name><iso-code>CA</iso-code><fips-code>CA</fips-code>"
               "<timezones><timezone id=\"America/Vancouver\"/></timezones>"
               "<city><name>Vancouver</name><coordinates>49.28 -123.12</coordinates></city></country>"
               "</region></gweather>";
        const sample::geography places = sample::read_geography(sources);
        auto files =
            sample::reference_documents(places, {}, {}, {"http://127.0.0.1/", "http://127.0.0.1/"}, 0);
        // Imports four of the generated documents in the order listed. The ASSERT stops setup at
        // the first one that fails to import.
        for (const auto& [file, import] :
             {std::pair{"countries.xml", &import_countries}, std::pair{"states.xml", &import_states},
              std::pair{"time_zones.xml", &import_time_zones}, std::pair{"zone_map.xml", &import_zone_map}}) {
            std::istringstream in(files[file]);
            ASSERT_TRUE(import(in)) << file;
        }
    }
    // The position of the text in the list, or the list's size when the text is absent (std::find
    // returns end).
    static int index_of(const choice_list& list, const std::string& text) {
        return static_cast<int>(std::find(list.texts.begin(), list.texts.end(), text) - list.texts.begin());
    }
    // The zone list's order is not what these tests check, so a country's zones are compared after
    // sorting.
    static strings sorted(strings texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(sample_places_test, the_served_zone_map_lists_each_place_its_own_zones) {
    location_form form("");
    form.open();
    ASSERT_EQ(form.country_id(), "US");
    // A zone id such as "America/Los_Angeles" is listed with the underscore shown as a space:
    // "America/Los Angeles".
    EXPECT_EQ(sorted(form.zones.texts), (strings{"America/Los Angeles", "America/New York"}));
    // California's tz-hint leaves only its own zone.
    form.choose_state(index_of(form.states, "California"));
    EXPECT_EQ(form.zones.texts, (strings{"America/Los Angeles"}));

    form.name = "Home";
    form.latitude_text = "37.77";
    form.longitude_text = "-122.42";
    const std::string code = form.save_location();
    // The join of cities and time_zone on zoneid=zid reads back the title of the zone the saved
    // city points at.
    EXPECT_EQ(query("select ztitle from cities, time_zone where ccode='" + code + "' and zoneid=zid"),
              (store_test::rows_t{{"America/Los Angeles"}}))
        << "the city keeps the zone chosen";
    location_form again(code);
    again.open();
    EXPECT_EQ(again.zones.selected_text(), "America/Los Angeles");

    // The first form is reused; switching it to Canada leaves only Canada's one zone.
    form.choose_country(index_of(form.countries, "Canada"));
    EXPECT_EQ(form.zones.texts, (strings{"America/Vancouver"}))
        << "a zone of another country with the same abbreviation is not listed";
}

// Both ends of both ranges are places on the globe; a hundredth beyond either end is not.
TEST_F(location_form_test, ok_takes_each_end_of_the_coordinate_ranges) {
    // The ranges are closed: ±90 and ±180 pass, and 0.01 past either end fails.
    const struct {
        const char *lat, *lon;
        bool ok;
    } cases[] = {
        {"0", "180", true},      {"0", "-180", true},   {"90", "0", true},
        {"-90", "0", true},      {"-90", "180", true},  {"0", "180.01", false},
        {"0", "-180.01", false}, {"90.01", "0", false}, {"-90.01", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "|" << c.lon);
        location_form form("");
        form.name = "A";
        form.latitude_text = c.lat;
        form.longitude_text = c.lon;
        EXPECT_EQ(form.ok_enabled(), c.ok);
    }
}

}  // namespace
