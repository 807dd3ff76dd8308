// Importing the city list: the streaming importer next to plain prepared inserts through the SQLite C API.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_setup.h"
#include "foundation/db/database.h"
#include "store/city_import.h"

namespace {

// Rows per iteration for both benchmarks. Each rows/s counter takes this number as the rows
// written in one iteration, so it must equal the number of rows generated below.
constexpr int city_count = 50000;

// Each city is held twice, as seven strings in column order for the prepared inserts and as one
// XML document for the importer, so both benchmarks write the same values.
struct city_rows {
    std::vector<std::vector<std::string>> rows;
    std::string document;
};

const city_rows& cities() {
    // Built on the first call and shared by both benchmarks, so generating the 50,000 cities stays
    // outside the timed loops.
    static const city_rows data = [] {
        city_rows d;
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<city_list>\n";
        for (int i = 0; i < city_count; ++i) {
            // For i = 4 this gives "c4", "US" (4 % 3 is nonzero), latitude -60 + 4 × 0.1 = -59.6,
            // longitude -169.6, "City 4", an empty state (4 is even) and zone "4". The order
            // matches the insert's column list.
            std::vector<std::string> row = {"c" + std::to_string(i),
                                            i % 3 ? "US" : "DE",
                                            std::to_string(-60.0 + (i % 1200) * 0.1),
                                            std::to_string(-170.0 + (i % 3400) * 0.1),
                                            "City " + std::to_string(i),
                                            i % 2 ? "CA" : "",
                                            std::to_string(i % 40)};
            // The attributes follow the row's order. No generated value holds a quote or an
            // ampersand, so nothing needs escaping.
            xml << "<city ccode=\"" << row[0] << "\" country=\"" << row[1] << "\" latitude=\"" << row[2]
                << "\" longitude=\"" << row[3] << "\" name=\"" << row[4] << "\" state=\"" << row[5]
                << "\" zoneid=\"" << row[6] << "\"/>\n";
            d.rows.push_back(std::move(row));
        }
        xml << "</city_list>\n";
        d.document = xml.str();
        return d;
    }();
    return data;
}

void bm_import_cities(benchmark::State& state) {
    const city_rows& data = cities();
    bench_setup::temp_database database;
    for (auto _ : state) {
        // A fresh stream each iteration, because the import reads the previous one to its end.
        std::istringstream in(data.document);
        if (!import_cities(in)) state.SkipWithError("import failed");
    }
    // An iteration-invariant rate multiplies the count by the iterations and divides by the
    // elapsed time, which gives rows per second.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(city_count), benchmark::Counter::kIsIterationInvariantRate);
}

void check(int rc, sqlite3* handle, benchmark::State& state) {
    // SQLITE_DONE is what a finished insert step returns, so it counts as success alongside
    // SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(handle));
}

void bm_sqlite_prepared_insert(benchmark::State& state) {
    const city_rows& data = cities();
    bench_setup::temp_database database;
    sqlite3* handle = db::get_connection().handle();
    for (auto _ : state) {
        // One write transaction per iteration, so the 50,000 inserts commit once, as a batch.
        check(sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr), handle, state);
        // This removes the previous iteration's cities so each pass inserts into the same table
        // contents. Rows whose ccode starts with 'x' are kept, and every generated ccode starts
        // with 'c'.
        check(sqlite3_exec(handle, "delete from cities where ccode not like 'x%'", nullptr, nullptr, nullptr),
              handle, state);
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(
                  handle,
                  "insert into cities (ccode, country, latitude, longitude, name, state, zoneid) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?)",
                  -1, &stmt, nullptr),
              handle, state);
        for (const auto& row : data.rows) {
            // Resetting lets the one prepared statement run again. All seven parameters are
            // rebound right after.
            sqlite3_reset(stmt);
            for (int c = 0; c < 7; ++c) {
                // Every value, the numbers too, is bound as text. SQLITE_TRANSIENT makes SQLite
                // copy the bytes before the call returns.
                sqlite3_bind_text(stmt, c + 1, row[static_cast<std::size_t>(c)].data(),
                                  static_cast<int>(row[static_cast<std::size_t>(c)].size()),
                                  SQLITE_TRANSIENT);
            }
            check(sqlite3_step(stmt), handle, state);
        }
        // The statement is finalized before the commit, and preparing it is part of the timed
        // work.
        sqlite3_finalize(stmt);
        check(sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr), handle, state);
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(city_count), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Each benchmark runs for at least two seconds.
BENCHMARK(bm_import_cities)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_sqlite_prepared_insert)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
