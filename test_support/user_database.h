// A database as the program keeps it, made for tests of damage to it: every table, a city list long enough
// to fill many pages, a file cache, and the user's own rows of every kind, added last as a user adds them.
#pragma once

#include <string>

#include "foundation/db/database.h"
#include "store/schema.h"

namespace test_support {

// The user's own rows the database holds, one per kind.
inline constexpr int user_row_count = 5;

inline void make_user_database(const std::string& path, int cities = 3000) {
    db::connection c(path);
    create_schema(c);
    c.begin();
    c.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           std::to_string(cities) +
           ") insert into cities (ccode, country, latitude, longitude, name, state, zoneid) select "
           "printf('c%05d', i), 'AT', i % 90, i % 180, 'Reference City Number ' || i, 'ST', i % 40 from n");
    c.exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) insert into "
        "file_system (id, mod_time, data) select 'tile_' || i, 2460000.5, randomblob(1500) from n");
    c.exec(
        "insert into cities (ccode, country, latitude, longitude, name, state, zoneid) "
        "values ('x0001', 'AT', 47.1, 15.4, 'My Town', '', 1)");
    c.exec("insert into city_settings (ccode, disp_range) values ('x0001', 3)");
    c.exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values "
        "('w0001', 'x0001', 'My Cam', 'http://127.0.0.1/cam.jpg', '', 2, 600)");
    c.exec("insert into webcam_settings (ccode, drange) values ('x0001', 4)");
    c.exec("insert into favorites (name, phi, theta, focalLen, rotation) values ('Home', 0.5, 1.5, 40, 0)");
    c.commit();
}

// How many of the user's rows the database holds.
inline int user_rows_in(db::connection& c) {
    db::statement s(c);
    s.prepare(
        "select (select count(*) from cities where ccode = 'x0001' and name = 'My Town') + "
        "(select count(*) from city_settings where ccode = 'x0001' and disp_range = 3) + "
        "(select count(*) from webcams where wcode = 'w0001' and title = 'My Cam') + "
        "(select count(*) from webcam_settings where ccode = 'x0001' and drange = 4) + "
        "(select count(*) from favorites where name = 'Home')");
    int n = -1;
    s.fetch_value(n);
    return n;
}

}  // namespace test_support
