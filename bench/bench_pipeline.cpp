// Speed of the tile pipeline: decoding one 2700 x 300 tile and burning each overlay into it, from the
// sample server's real tables; and tiles per second from a warm file cache through the three pipeline
// threads against the same work done on one thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera_state.h"
#include "engine/tile_overlay.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "imaging/offscreen_image.h"
#include "imaging/text_rasteriser.h"
#include "sample_server/data/sample_data.h"
#include "store/border_import.h"
#include "store/city_import.h"
#include "store/label_import.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/table_import.h"

namespace {

constexpr int all_overlays = overlay::country_borders | overlay::state_borders | overlay::plate_borders |
                             overlay::country_labels | overlay::ocean_labels | overlay::fires |
                             overlay::storm_tracks | overlay::icebergs | overlay::sun_shading;

// A database filled from the sample data's tables and feeds, and the sample tiles, made once.
struct fixture {
    std::string dir;
    std::unique_ptr<sample::sample_data> data;
    std::string europe_tile;          // mv3 over western Europe, encoded
    std::vector<tile_address> tiles;  // level-5 tiles in the file cache
    double seconds_one_thread = 0;

    fixture() {
        char pattern[] = "/tmp/mv_bench_pipeline_XXXXXX";
        dir = mkdtemp(pattern);
        db::set_database_path(dir + "/bench.db");
        create_schema(db::get_connection());
        sample::sample_options options;
        options.base_url = "http://127.0.0.1:1/";
        options.now = 1781527296;
        data = std::make_unique<sample::sample_data>(options);
        import("borders.xml", import_borders);
        import("city_list.xml", import_cities);
        import("tx_context.xml", import_tx_context);
        import("tx_c_overlay.xml", import_country_labels);
        import("tx_o_overlay.xml", import_ocean_labels);
        import_feed("storms", import_storms);
        import_feed("fire_obs", import_fires);
        import_feed("icebergs", import_icebergs);
        freetype_init();
        sun_direction = {0.6f, 0.0f, 0.8f};
        europe_tile = data->make("mv_500m", "mv3_008_04.jpg")->body;
        for (int row = 28; row < 36; ++row)
            for (int column = 14; column < 22; ++column) {
                tile_address a(tile_kind::base, 5, column, row, tile_row_texels, 300, all_overlays);
                const tile_resource r = tile_resource_of(a);
                std::istringstream in(data->make(r.type, r.file_name)->body);
                file_cache_put(r.file_name, 2460000.5, in);
                tiles.push_back(a);
            }
    }
    ~fixture() {
        freetype_done();
        db::close_all_connections();
        std::filesystem::remove_all(dir);
    }
    void import(const std::string& name, bool (*importer)(std::istream&)) {
        auto it = data->documents().find(name);
        if (it == data->documents().end()) {
            report_error("no " + name + " in the sample data");
            return;
        }
        std::istringstream in(it->second);
        importer(in);
    }
    void import_feed(const std::string& link, bool (*importer)(std::istream&)) {
        auto l = data->links().find(link);
        if (l == data->links().end()) return;
        std::string name = l->second;
        if (name.ends_with(".bz2")) name.resize(name.size() - 4);
        import(name, importer);
    }
};

// Made on first use and torn down in main, while FreeType's and the database's own statics still exist.
fixture* shared_fixture = nullptr;
fixture& shared() {
    if (!shared_fixture) shared_fixture = new fixture;
    return *shared_fixture;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool decode(offscreen_image& image, const std::string& bytes) {
    return image.load_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "jpg", 16);
}

void BM_decode_tile(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) {
        offscreen_image image;
        benchmark::DoNotOptimize(decode(image, f.europe_tile));
    }
}
BENCHMARK(BM_decode_tile)->Unit(benchmark::kMillisecond);

// One painter over a fresh copy of the decoded tile each time (the copy is not timed).
template <class Paint>
void run_painter(benchmark::State& state, Paint paint) {
    fixture& f = shared();
    offscreen_image decoded;
    decode(decoded, f.europe_tile);
    const tile_address a(tile_kind::base, 3, 4, 8, tile_row_texels, 300);
    db::connection& conn = db::get_connection();
    for (auto _ : state) {
        state.PauseTiming();
        offscreen_image tile;
        tile.copy_from(decoded);
        state.ResumeTiming();
        paint(conn, overlay_target(tile, a));
    }
}

void BM_overlay_borders(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) { paint_borders(c, t, 0x700); });
}
void BM_overlay_labels(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) {
        paint_labels(c, t, label_class::ocean);
        paint_labels(c, t, label_class::country);
    });
}
void BM_overlay_shading(benchmark::State& s) {
    run_painter(s, [](db::connection&, const overlay_target& t) { paint_sun_shading(t); });
}
void BM_overlay_storms(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) { paint_storms(c, t); });
}
void BM_overlay_icebergs(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) { paint_icebergs(c, t, julian_now()); });
}
void BM_overlay_fires(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) { paint_fires(c, t); });
}
void BM_overlay_cities(benchmark::State& s) {
    run_painter(s, [](db::connection& c, const overlay_target& t) { paint_cities(c, t); });
}
BENCHMARK(BM_overlay_borders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_labels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_shading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_storms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_icebergs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_fires)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlay_cities)->Unit(benchmark::kMillisecond);

// The overlays a whole-globe sea-temperature frame receives as its loader decodes it (plate borders, ocean
// names, shading, storm and iceberg tracks), over a blank 2700 x 1350 frame each time.
void BM_overlay_sst_frame(benchmark::State& state) {
    shared();
    const tile_address a(tile_kind::sst, "sst_2460001_5.png");
    for (auto _ : state) {
        state.PauseTiming();
        offscreen_image frame;
        frame.create_blank({tile_row_texels, 1350}, 16, {0x3000, 0x6000, 0x9000});
        state.ResumeTiming();
        burn_overlays(frame, a, all_overlays);
    }
}
BENCHMARK(BM_overlay_sst_frame)->Unit(benchmark::kMillisecond);

// The three stages done one after the other on this thread, for every cached tile.
void BM_tiles_one_thread(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) {
        for (const tile_address& a : f.tiles) {
            std::ostringstream out;
            file_cache_get(tile_cache_id(a), out);
            offscreen_image image;
            decode(image, out.str());
            burn_overlays(image, a, a.pending_overlays);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.tiles.size()));
}
BENCHMARK(BM_tiles_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tiles through the pipeline's three threads.
void BM_tiles_pipeline_threads(benchmark::State& state) {
    fixture& f = shared();
    tile_pipeline pipeline;
    std::atomic<int> delivered{0};
    pipeline.deliver = [&](const tile_image&) { ++delivered; };
    double cpu_seconds = 0, wall_seconds = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        for (const tile_address& a : f.tiles)
            pipeline.load_from_cache(a);
        pipeline.wait_idle();
        cpu_seconds += process_cpu_seconds() - cpu_start;
        wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }
    // Near 3 when the threads never wait for one another (and the machine has the cores to spare).
    state.counters["busy_threads"] = wall_seconds > 0 ? cpu_seconds / wall_seconds : 0;
    if (delivered !=
        static_cast<int>(state.iterations() * static_cast<benchmark::IterationCount>(f.tiles.size())))
        state.SkipWithError("not every tile came through");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.tiles.size()));
}
BENCHMARK(BM_tiles_pipeline_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared_fixture;
    return 0;
}
