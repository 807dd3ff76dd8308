#include "store/city_search.h"

#include <iostream>

#include "foundation/db/database.h"

std::string like_literal(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string city_label(const std::string& name, const std::string& state) {
    if (state == "--") return name;
    return name + ", " + state;
}

bool search_cities(const std::string& prefix, bool sort_by_city, std::vector<city_row>& rows) {
    // The texts differ only in the order clause, so both statements stay fixed and the text is bound.
    static const std::string by_city =
        "select ccode, name, state, country from cities, countries where name like ? || '%' escape '\\' "
        "and country=id order by name, short_name";
    static const std::string by_country =
        "select ccode, name, state, country from cities, countries where name like ? || '%' escape '\\' "
        "and country=id order by short_name, name";
    std::size_t kept = rows.size();
    try {
        db::statement s(db::get_connection());
        s.prepare(sort_by_city ? by_city : by_country, like_literal(prefix));
        rows.clear();
        kept = 0;
        for (;;) {
            std::string code, name, state,
                country;  // fresh per row: a NULL column leaves its target as it was
            if (!s.fetch(std::tie(code, name, state, country))) break;
            rows.push_back({std::move(code), city_label(name, state), std::move(country)});
            ++kept;
        }
    } catch (const db::db_error& e) {
        std::cerr << e.what() << '\n';
        rows.resize(kept);
        return false;
    }
    return true;
}
