#include "store/city_import.h"

#include <cstring>
#include <stdexcept>

#include "store/store_db.h"
#include "store/xml_document.h"

namespace {
constexpr int city_values = 7;
}

city_list_handler::city_list_handler(db::connection& conn) : insert_(&conn) {
    insert_.prepare(
        "insert into cities (ccode, country, latitude, longitude, name, state, zoneid) VALUES(?, ?, ?, ?, ?, "
        "?, ?)");
}

city_list_handler::~city_list_handler() {
    insert_.finalize();
}

void city_list_handler::start_element(const char* name, const char** attributes) {
    if (std::strcmp(name, "city") != 0) return;
    const char* values[city_values];
    int count = 0;
    for (const char** a = attributes; a && a[0] && count < city_values; a += 2)
        values[count++] = a[1];
    // A shorter element has no complete row to give; storing guessed columns would misplace a city.
    if (count < city_values) return;
    // Bound straight from Expat's buffers: no copies per row.
    insert_.execute(
        std::make_tuple(values[0], values[1], values[2], values[3], values[4], values[5], values[6]));
}

bool import_cities(std::istream& in) {
    return run_in_transaction("cities", [&](db::connection& conn) {
        conn.exec("delete from cities where ccode not like 'x%'");
        city_list_handler handler(conn);
        parse_complete_document(in, handler);
    });
}
