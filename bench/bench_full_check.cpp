// What the full check of a large database costs, and what it does to the program while it runs; what the
// start's check costs when a crash left a journal beside such a file; and how long the UI loop goes
// unanswered while the user's rows carried from a replaced database are imported. The files
// are user databases whose file cache has grown to 200 MB and to 1 GB with tiles of 20 kB. The check is
// measured warm (the file in the page cache) and cold (the file's pages dropped from the page cache before
// each run; in a virtual machine the host's cache may still hold them). While a check runs at the lowest
// priority, as after the start, a globe frame is rendered at 1080p and a tile is stored in the file cache as
// the tile fetch stores it; their worst and mean times are set beside the same without a check.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_setup.h"
#include "engine/background_check.h"
#include "engine/camera_state.h"
#include "engine/database_check.h"
#include "engine/database_location.h"
#include "engine/globe.h"
#include "engine/user_data_file.h"
#include "foundation/db/database.h"
#include "platform/os/system_info.h"
#include "platform/ui_loop/headless_loop.h"
#include "platform/ui_loop/off_thread.h"
#include "pyramid/row_builder.h"
#include "test_support/damaged_database.h"

namespace {

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

struct databases {
    bench_setup::temp_database folder{"mv_bench_full_check"};
    std::map<int, std::string> by_megabytes;

    const std::string& of(int megabytes) {
        auto found = by_megabytes.find(megabytes);
        if (found != by_megabytes.end()) return found->second;
        const std::string path = folder.dir() + "/grown_" + std::to_string(megabytes) + ".db";
        fs::copy_file(folder.dir() + "/bench.db", path);
        db::connection grow(path);
        const auto target = static_cast<std::uintmax_t>(megabytes) << 20;
        for (int batch = 0; fs::file_size(path) < target; ++batch)
            grow.exec(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) insert "
                "into file_system (id, mod_time, data) select 'tile_" +
                std::to_string(batch) + "_' || i, 2460000.5, randomblob(20000) from n");
        return by_megabytes[megabytes] = path;
    }
};

databases& made() {
    static databases d;
    return d;
}

// Arguments: the file's size in MB, and 1 when it is read cold.
void bm_full_check(benchmark::State& state) {
    const std::string& path = made().of(static_cast<int>(state.range(0)));
    const bool cold = state.range(1) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            bench_setup::drop_from_cache(path);
            state.ResumeTiming();
        }
        const full_check_result result = run_full_check(path, {});
        if (result.verdict != db::integrity::sound) state.SkipWithError(result.detail.c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

// The full check as the program runs it, over and over (cold each time) until stopped.
class checking_beside {
  public:
    explicit checking_beside(const std::string& path) {
        thread_ = std::jthread([path](std::stop_token stop) {
            lower_thread_priority();
            while (!stop.stop_requested()) {
                bench_setup::drop_from_cache(path);
                run_full_check(path, stop);
            }
        });
    }

  private:
    std::jthread thread_;
};

// Times of one step, while a check runs beside it (argument 1) or not (0).
void timed_steps(benchmark::State& state, const std::function<void()>& step) {
    std::unique_ptr<checking_beside> check;
    if (state.range(0)) check = std::make_unique<checking_beside>(made().of(1024));
    double worst = 0, total = 0;
    for (auto _ : state) {
        const auto start = bench_clock::now();
        step();
        const double ms = std::chrono::duration<double, std::milli>(bench_clock::now() - start).count();
        worst = std::max(worst, ms);
        total += ms;
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
}

std::unique_ptr<globe> level0_globe() {
    install_row_builders();
    auto g = std::make_unique<globe>();
    static std::vector<std::uint16_t> texels(std::size_t(tile_row_texels) * 1350);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint16_t>((i * 2654435761u) & 0x7FFF);
    auto pixels = std::make_shared<tile_pixels>();
    pixels->base = reinterpret_cast<std::uint8_t*>(texels.data());
    pixels->width = tile_row_texels;
    pixels->height = 1350;
    pixels->row_bytes = tile_row_texels * 2;
    pixels->depth = 16;
    g->post_loaded_tile(tile_image(tile_address(tile_kind::base, 0, 0, 0, tile_row_texels, 1350),
                                   tile_image::decoded_image(pixels)));
    g->on_arrival_timer();
    return g;
}

void bm_frame_1080p(benchmark::State& state) {
    static std::unique_ptr<globe> g = level0_globe();
    timed_steps(state, [] { g->render(1920, 1080, 0.3, 1.0, 700, 1, rotation_in_turns(1.0)); });
}

void bm_tile_put(benchmark::State& state) {
    db::connection conn(made().of(1024));
    db::statement put(conn);
    put.prepare_unbound(
        "insert or replace into file_system (id, mod_time, data) values (?, 2460000.5, randomblob(20000))");
    int n = 0;
    timed_steps(state, [&] { put.execute(std::make_tuple("bench_put_" + std::to_string(n++ % 200))); });
}

// The start's check of a file of the given size in MB with a journal left by a crash beside it.
void bm_start_check_with_journal(benchmark::State& state) {
    const std::string& path = made().of(static_cast<int>(state.range(0)));
    const std::string crashed = path + ".crashed";
    test_support::crash_copy(path, {"update file_system set mod_time = mod_time + 1 where rowid % 50 = 0"},
                             crashed);
    bool cut = false;
    for (auto _ : state)
        cut = check_database_file(crashed, std::chrono::milliseconds(database_check_budget_ms)).cut;
    state.counters["cut"] = cut ? 1 : 0;
    fs::remove(crashed);
    fs::remove(crashed + "-journal");
}

// The user's rows of a replaced database with the given number of their own cities imported as the start
// does (argument 1), or on the UI thread itself (0); the worst gap between the UI loop's turns meanwhile.
void bm_carried_rows_import(benchmark::State& state) {
    const std::string folder = made().folder.dir() + "/carried";
    fs::create_directories(folder);
    const std::string old_database = folder + "/old.db";
    if (!fs::exists(old_database)) {
        db::connection old(old_database);
        create_schema(old);
        old.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                 std::to_string(state.range(0)) +
                 ") insert into cities (ccode, country, latitude, longitude, name, state, zoneid) select "
                 "printf('x%06d', i), 'AT', i % 90, i % 180, 'My City ' || i, '', 1 from n");
    }
    std::string rows;
    {
        db::connection old(old_database);
        rows = read_user_rows(old).document;
    }
    const std::string before = db::database_path();
    db::set_database_path(folder + "/new.db");
    create_schema(db::get_connection());
    headless_loop loop;
    double worst_gap = 0;
    auto last = bench_clock::now();
    loop.add_timer(std::chrono::milliseconds(1), std::chrono::milliseconds(1), [&] {
        const auto now = bench_clock::now();
        worst_gap = std::max(worst_gap, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    for (auto _ : state) {
        save_whole_file(reset_user_data_path(), rows);
        last = bench_clock::now();
        if (state.range(1) == 0) {
            store_waiting_user_data(db::get_connection());
            loop.run_once();
        } else {
            run_off_ui_thread(
                loop,
                [](std::stop_token) {
                    store_waiting_user_data(db::get_connection());
                    db::close_thread_connection();
                    return true;
                },
                std::stop_source(), std::chrono::milliseconds(0));
        }
    }
    state.counters["worst_gap_ms"] = worst_gap;
    db::close_all_connections();
    db::set_database_path(before);
}

}  // namespace

BENCHMARK(bm_full_check)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bm_frame_1080p)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bm_tile_put)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(bm_start_check_with_journal)
    ->Arg(200)
    ->Arg(1024)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bm_carried_rows_import)
    ->Args({170000, 0})
    ->Args({170000, 1})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
