#include "store/city_search.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"

namespace {

// A country's place in the order of short names: equal short names share a rank, and a NULL short name
// comes first, as SQLite orders it.
using country_ranks = std::unordered_map<std::string, std::uint32_t>;

country_ranks rank_countries() {
    struct country {
        std::string id, short_name;
        bool no_name;
    };
    std::vector<country> all;
    db::statement s(db::get_connection());
    s.prepare("select id, short_name, short_name is null from countries where id is not null");
    for (country c; s.fetch(std::tie(c.id, c.short_name, c.no_name)); c = {})
        all.push_back(std::move(c));
    std::sort(all.begin(), all.end(), [](const country& a, const country& b) {
        if (a.no_name != b.no_name) return a.no_name;
        return a.short_name < b.short_name;
    });
    country_ranks ranks;
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0 && (all[i].no_name != all[i - 1].no_name || all[i].short_name != all[i - 1].short_name))
            ++rank;
        ranks.emplace(std::move(all[i].id), rank);
    }
    return ranks;
}

// The first eight bytes of a name, big-endian, so that comparing two of them as numbers compares the names'
// beginnings byte by byte as SQLite's BINARY collation does.
std::uint64_t name_prefix(std::string_view name) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return prefix;
}

struct order_key {
    std::uint64_t prefix;
    std::uint32_t country_rank;
    std::uint32_t row;
};

// The full order: name and country short name in the chosen precedence, then the city code so that equal
// names keep one order from search to search.
class city_order {
  public:
    city_order(const std::vector<city_row>& rows, const std::vector<std::uint32_t>& name_lengths,
               bool by_city)
        : rows_(rows), name_lengths_(name_lengths), by_city_(by_city) {}

    bool operator()(const order_key& a, const order_key& b) const {
        if (!by_city_ && a.country_rank != b.country_rank) return a.country_rank < b.country_rank;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int c = name(a.row).compare(name(b.row)); c != 0) return c < 0;
        if (by_city_ && a.country_rank != b.country_rank) return a.country_rank < b.country_rank;
        return rows_[a.row].code < rows_[b.row].code;
    }

  private:
    std::string_view name(std::uint32_t row) const {
        return std::string_view(rows_[row].label).substr(0, name_lengths_[row]);
    }

    const std::vector<city_row>& rows_;
    const std::vector<std::uint32_t>& name_lengths_;
    bool by_city_;
};

// What a search works in. A search over the whole list fills some megabytes, and fresh memory of that size
// costs more in page faults than the sorting does, so each thread keeps its room from search to search.
struct search_room {
    std::vector<order_key> keys;
    std::vector<std::uint32_t> name_lengths;
    std::vector<city_row> sorted;  // the rows in order, swapped with the caller's; holds the older rows' room
};

}  // namespace

std::string city_label(std::string name, const std::string& state) {
    if (state != "--") name.append(", ").append(state);
    return name;
}

bool search_cities(const std::string& prefix, bool sort_by_city, std::vector<city_row>& rows) {
    // Joining each city to its country and SQLite's sorter cost most of a search over the whole list, so
    // the countries are ranked once, the cities come unordered and are sorted here. The typed text is
    // bound, never part of the statement; its wildcards are the user's to use.
    static const std::string by_name =
        "select ccode, name, state, country from cities where name like ? || '%' and country is not null";
    // Text typed past a name's end, as the list shows it ("Aberdeen, Sc"), is matched against the whole
    // label; the plain name search keeps the index for everything else.
    static const std::string by_label =
        "select ccode, name, state, country from cities where name || case when state = '--' then '' else "
        "', ' || ifnull(state, '') end like ? || '%' and country is not null";
    const std::string& sql = prefix.find(',') == std::string::npos ? by_name : by_label;
    thread_local search_room room;
    std::vector<order_key>& keys = room.keys;
    std::vector<std::uint32_t>& name_lengths = room.name_lengths;
    keys.clear();
    name_lengths.clear();
    bool complete = true;
    try {
        const country_ranks ranks = rank_countries();
        db::statement s(db::get_connection());
        s.prepare(sql, prefix);
        rows.clear();
        try {
            for (;;) {
                // Fresh per row: a NULL column leaves its target as it was.
                std::string code, name, state, country;
                if (!s.fetch(std::tie(code, name, state, country))) break;
                const auto rank = ranks.find(country);
                if (rank == ranks.end()) continue;  // a city of no listed country is not shown
                const auto row = static_cast<std::uint32_t>(rows.size());
                keys.push_back({name_prefix(name), rank->second, row});
                name_lengths.push_back(static_cast<std::uint32_t>(name.size()));
                rows.push_back({std::move(code), city_label(std::move(name), state), std::move(country)});
            }
        } catch (const db::db_error& e) {
            // The rows read so far are shown.
            report_error(e.what());
            complete = false;
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        return false;
    }
    std::sort(keys.begin(), keys.end(), city_order(rows, name_lengths, sort_by_city));
    room.sorted.clear();
    room.sorted.reserve(rows.size());
    for (const order_key& key : keys)
        room.sorted.push_back(std::move(rows[key.row]));
    rows.swap(room.sorted);
    room.sorted.clear();
    return complete;
}
