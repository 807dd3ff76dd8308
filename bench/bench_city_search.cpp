// The city list's search, run again at every key press, over a city table of the size the server's list
// reaches (50,000 cities in 200 countries): the whole list, then one, two and three typed letters.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>

#include "foundation/db/database.h"
#include "store/city_search.h"
#include "store/schema.h"

namespace {

// Builds the city table once in a fresh temporary directory and points the program's database at
// it; the destructor closes every connection before deleting the directory.
struct city_database {
    city_database() {
        char pattern[] = "/tmp/bench_city_XXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        db::set_database_path(dir + "/cities.db");
        auto& c = db::get_connection();
        create_schema(c);
        // A fixed seed gives the same names and countries on every run, so results compare from
        // run to run.
        std::mt19937 random(7);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        // All 50,200 inserts (200 countries and 50,000 cities) go in one transaction.
        c.begin();
        // Country ids run from K0 to K199, the same ids the cities draw from below.
        for (int i = 0; i < 200; ++i)
            c.execute("insert into countries (id, short_name) values (?, ?)",
                      std::make_tuple("K" + std::to_string(i), "Country " + std::to_string(i)));
        for (int i = 0; i < 50000; ++i) {
            // Each name is one capital letter followed by 4 to 11 lowercase ones (4 plus 0 to 7),
            // so it is 5 to 12 characters long.
            std::string name(1, static_cast<char>('A' + random() % 26));
            for (int n = 4 + static_cast<int>(random() % 8); n > 0; --n)
                name += letters[random() % 26];
            // Every third city (i divisible by 3) gets the state ST, and the others get "--".
            c.execute(
                "insert into cities (ccode, name, state, country, latitude, longitude) values (?, ?, ?, ?, "
                "0, 0)",
                std::make_tuple("c" + std::to_string(i), name, i % 3 ? "--" : "ST",
                                "K" + std::to_string(random() % 200)));
        }
        c.commit();
    }
    ~city_database() {
        db::close_all_connections();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

city_database& database() {
    // Built on first use, inside the first benchmark but before its timed loop, and kept until the
    // process exits.
    static city_database d;
    return d;
}

void bm_city_search(benchmark::State& state, const std::string& text, bool by_city) {
    database();
    std::vector<city_row> rows;
    for (auto _ : state) {
        search_cities(text, by_city, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    // Reports the size of the row list left by the last search, so each typed text shows how many
    // rows it returned.
    state.counters["rows"] = static_cast<double>(rows.size());
}

// An empty text stands for the whole list, measured once with by_city true and once with it false.
BENCHMARK_CAPTURE(bm_city_search, whole_list_by_city, std::string(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_city_search, whole_list_by_country, std::string(), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_city_search, typed_s, std::string("s"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_city_search, typed_sa, std::string("sa"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_city_search, typed_san, std::string("san"), true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
