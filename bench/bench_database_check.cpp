// What checking the database's pages at start costs: on a full database of the sample server's size (the
// earth data of a first start, imported from the sample server in this process) and on one ten times larger
// (the same with a grown file cache, which is what grows as the globe is browsed). Each is measured as the
// start finds it, and with a journal left by a crash beside it, which is checked on a rolled-back copy. The
// check stops after database_check_budget_ms; the bytes per second tell how large a file it checks whole.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/bench_setup.h"
#include "engine/database_check.h"
#include "engine/database_location.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"
#include "store/earth_data.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "test_support/damaged_database.h"

namespace {

namespace fs = std::filesystem;

// The two databases, made once: the sample server's earth data, and a copy grown to ten times its size.
struct databases {
    databases() {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        server.start();
        sample::sample_options options;
        options.base_url = server.base_url();
        options.now = 1781527296;
        data = std::make_unique<sample::sample_data>(options);
        data->install(resources);
        open_internet_session_with({});
        auto& c = db::get_connection();
        c.exec("insert into links (id, value) values ('dbprefix_2.10', '" + server.base_url() +
               "'), ('imgprefix_2.10', '" + server.image_prefix() + "')");
        reset_links();
        load_links();
        if (!load_earth_data()) throw std::runtime_error("the sample earth data did not load");
        db::close_all_connections();
        sample = folder.dir() + "/bench.db";
        large = folder.dir() + "/large.db";
        fs::copy_file(sample, large);
        const auto target = 10 * fs::file_size(sample);
        db::connection grow(large);
        for (int batch = 0; fs::file_size(large) < target; ++batch)
            grow.exec(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) insert "
                "into file_system (id, mod_time, data) select 'tile_" +
                std::to_string(batch) + "_' || i, 2460000.5, randomblob(20000) from n");
    }
    bench_setup::temp_database folder{"mv_bench_check"};
    sample::resource_set resources;
    sample::server server{resources};
    std::unique_ptr<sample::sample_data> data;
    std::string sample;
    std::string large;
};

databases& made() {
    static databases d;
    return d;
}

// How the start finds the file.
enum class found_as { cached, crashed, not_cached };

void check(benchmark::State& state, const std::string& path) {
    const auto found = static_cast<found_as>(state.range(0));
    std::string target = path;
    if (found == found_as::crashed) {
        target = path + ".crashed";
        test_support::crash_copy(path, {"update file_system set mod_time = mod_time + 1"}, target);
    }
    const auto budget = std::chrono::milliseconds(database_check_budget_ms);
    for (auto _ : state) {
        if (found == found_as::not_cached) {
            state.PauseTiming();
            bench_setup::drop_from_cache(target);
            state.ResumeTiming();
        }
        const database_check result = check_database_file(target, budget);
        if (result.verdict != db::integrity::sound) state.SkipWithError(result.detail.c_str());
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(target));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    if (found == found_as::crashed) {
        fs::remove(target);
        fs::remove(target + "-journal");
    }
}

void bm_check_sample_size(benchmark::State& state) {
    check(state, made().sample);
}

void bm_check_ten_times_larger(benchmark::State& state) {
    check(state, made().large);
}

}  // namespace

// The argument: 0 the file in the page cache, as after a recent run; 1 a journal left by a crash beside it;
// 2 the file read from the disk.
BENCHMARK(bm_check_sample_size)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bm_check_ten_times_larger)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
