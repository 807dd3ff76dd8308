// Bulk inserts in one transaction through db::statement::execute, next to the same rows inserted with raw
// SQLite calls, to keep the layer's overhead in view.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "foundation/db/database.h"

namespace {

// Both benchmarks use this one statement, so they insert identical rows into the same table shape.
const char* const insert_sql = "insert into file_rows (id, mod_time, size) values (?, ?, ?)";

// A fresh database file with one empty table; the connection that creates the table closes when
// the constructor returns, and the destructor deletes the whole directory.
struct temp_database {
    temp_database() {
        char pattern[] = "/tmp/bench_db_XXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        path = dir + "/bench.db";
        db::connection c(path);
        c.exec("create table file_rows (id text, mod_time real, size integer)");
    }
    ~temp_database() { std::filesystem::remove_all(dir); }
    std::string dir;
    std::string path;
};

// Gives each row a distinct text id of URL length, built anew for every row in both benchmarks.
std::string row_id(int i) {
    return "http://tiles.example/landsat07_" + std::to_string(i) + ".jpg";
}

void bm_layer_insert(benchmark::State& state) {
    temp_database tmp;
    db::connection conn(tmp.path);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration prepares, runs and finalizes the statement inside one transaction, so
        // preparing and committing are timed along with the inserts.
        conn.begin();
        db::statement insert(conn);
        insert.prepare(insert_sql);
        for (int i = 0; i < rows; ++i)
            insert.execute(std::make_tuple(row_id(i), 2460000.5 + i, i));
        insert.finalize();
        conn.commit();
        // Emptying the table is left out of the timing, so every iteration starts from the same
        // empty table.
        state.PauseTiming();
        conn.exec("delete from file_rows");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void bm_raw_insert(benchmark::State& state) {
    temp_database tmp;
    sqlite3* handle = nullptr;
    sqlite3_open(tmp.path.c_str(), &handle);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // "begin immediate" takes the write lock at once instead of at the first insert.
        sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, insert_sql, -1, &stmt, nullptr);
        for (int i = 0; i < rows; ++i) {
            const std::string id = row_id(i);
            // Reset returns the statement to its start after the previous step; on the first row
            // there is nothing to undo.
            sqlite3_reset(stmt);
            // SQLITE_TRANSIENT makes SQLite copy the text, because id is destroyed at the end of
            // this loop turn.
            sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(stmt, 2, 2460000.5 + i);
            sqlite3_bind_int(stmt, 3, i);
            // A failed step marks the run as skipped, but the loop still goes on through the
            // remaining rows.
            if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("insert failed");
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(handle, "delete from file_rows", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(handle);
    // Items are rows, so both results read as rows per second and compare directly.
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

BENCHMARK(bm_layer_insert)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_raw_insert)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
