// A database with a few countries, states, time zones and cities, for the tests of the user's own
// locations and webcams.
#pragma once

#include "store/tests/store_fixture.h"

namespace places_test {

// Adds to the base store fixture the places that the user-location and webcam tests pick from.
class places_db_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        // The base fixture's setup comes first, and the rows below are added on top of it.
        store_db_test::SetUp();
        exec(
            "insert into countries (id, short_name) values ('US', 'U.S.A.'), ('CA', 'Canada'), "
            "('FR', 'France'), ('GE', 'Georgia'), ('NZ', 'New Zealand')");
        // 'CA' is both Canada's id and California's code, 'GE' and 'GA' are both titled Georgia,
        // and two states in different countries share the title West Coast. A lookup by code or
        // title alone therefore gives a different answer from one by country and state.
        exec(
            "insert into states (country, state, title) values ('NZ', 'WCN', 'West Coast'), ('US', 'CA', "
            "'California'), "
            "('US', 'GA', 'Georgia'), ('US', 'NY', 'New York'), ('CA', 'BC', 'British Columbia'), "
            "('CA', 'ON', 'Ontario'), ('CA', 'YT', 'West Coast')");
        exec(
            "insert into time_zone (zid, zcode, ztitle) values (1, 'PST', 'Pacific'), (2, 'EST', 'Eastern'), "
            "(3, 'UTC', 'Universal'), (4, 'CET', 'Central European'), (5, 'PST2', 'Pacific Canada')");
        // The state '--' marks a row for a whole country. Only US CA, US NY and CA BC have rows of
        // their own.
        exec(
            "insert into zone_map (country, state, zone) values ('US', '--', 'UTC'), "
            "('US', 'CA', 'PST'), ('US', 'NY', 'EST'), ('CA', '--', 'UTC'), ('CA', 'BC', 'PST2'), "
            "('FR', '--', 'CET')");
        // Georgia gets no city and California two, with Oakland first by name. Paris uses '--' as
        // its state, like France's zone row.
        add_city("c1", "San Francisco", "CA", "US", 37.77, -122.42);
        add_city("c2", "Oakland", "CA", "US", 37.8, -122.27);
        add_city("c3", "Albany", "NY", "US", 42.65, -73.75);
        add_city("c4", "Vancouver", "BC", "CA", 49.28, -123.12);
        add_city("c5", "Paris", "--", "FR", 48.86, 2.35);
    }
    // Binds the values as parameters and stores zoneid 0 for every city.
    static void add_city(const char* code, const char* name, const char* state, const char* country,
                         double latitude, double longitude) {
        db::get_connection().execute(
            "insert into cities (ccode, name, state, country, latitude, longitude, zoneid) values (?, ?, ?, "
            "?, ?, "
            "?, 0)",
            std::make_tuple(code, name, state, country, latitude, longitude));
    }
};

}  // namespace places_test
