// Speed of the sample server's data: the whole build at start-up, and the tiles made on request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "sample_server/data/sample_data.h"

namespace {

// Every sample data build and the cloud frame here use this one moment, so each run builds for the
// same time.
constexpr std::time_t moment = 1781527296;

sample::sample_options options() {
    sample::sample_options o;
    o.base_url = "http://127.0.0.1:8642/";
    o.now = moment;
    return o;
}

void bm_build_sample_data(benchmark::State& state) {
    for (auto _ : state) {
        sample::sample_data data(options());
        benchmark::DoNotOptimize(data.stored().size());
    }
}
// Only three iterations, since each one builds the whole sample data anew.
BENCHMARK(bm_build_sample_data)->Unit(benchmark::kMillisecond)->Iterations(3);

// Built on the first call through a function-local static and then reused, so the tile benchmarks
// time only the making of tiles, never the build.
sample::sample_data& shared() {
    static auto data = std::make_unique<sample::sample_data>(options());
    return *data;
}

// Cycles through 200 ids: row 0 gives landsat09_1000_0200.jpg, row 199 gives
// landsat09_1199_0200.jpg, and row 200 wraps back to 1000.
std::string make_id(int row) {
    char id[40];
    std::snprintf(id, sizeof id, "landsat09_%04d_0200.jpg", 1000 + row % 200);
    return id;
}

void bm_band_tile(benchmark::State& state) {
    auto& data = shared();
    int row = 0;
    for (auto _ : state) {
        auto tile = data.make("landsat09", make_id(row++));
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(bm_band_tile)->Unit(benchmark::kMillisecond);

void bm_near_real_time_tile(benchmark::State& state) {
    auto& data = shared();
    int column = 0;
    for (auto _ : state) {
        char id[32];
        // Columns 00 to 07 in turn; the ninth call asks for nrt03_012_00.jpg again.
        std::snprintf(id, sizeof id, "nrt03_012_%02d.jpg", column++ % 8);
        benchmark::DoNotOptimize(data.make("nrt03", id));
    }
}
BENCHMARK(bm_near_real_time_tile)->Unit(benchmark::kMillisecond);

void bm_cloud_frame(benchmark::State& state) {
    for (auto _ : state) {
        auto picture = sample::cloud_picture(moment, sample::history_width, sample::history_height);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(bm_cloud_frame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
