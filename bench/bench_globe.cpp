// Speed of the globe's frame: the full and quick sample pass, composing a 1080p frame through a level-0
// chain and through a deep chain of level bands, a whole full render at 1080p and a drag step at 4K, and a
// memcpy of the same frame for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/globe.h"
#include "engine/level_sector.h"
#include "engine/row_splitter.h"
#include "engine/sample_grid.h"
#include "engine/tile_set.h"
#include "pyramid/row_builder.h"

namespace {

struct image16 {
    std::vector<std::uint16_t> texels;
    std::shared_ptr<tile_pixels> pixels = std::make_shared<tile_pixels>();
    image16(int width, int height, int seed) : texels(std::size_t(width) * static_cast<std::size_t>(height)) {
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] =
                static_cast<std::uint16_t>((i * 2654435761u + static_cast<std::size_t>(seed)) & 0x7FFF);
        pixels->base = reinterpret_cast<std::uint8_t*>(texels.data());
        pixels->width = width;
        pixels->height = height;
        pixels->row_bytes = width * 2;
        pixels->depth = 16;
    }
};

// One globe for every benchmark: building its 1.4 million rows is not what is measured.
struct fixture {
    // No pipeline and no file cache here: every band counts as uncached.
    std::unique_ptr<globe> g = std::make_unique<globe>();
    image16 earth{tile_row_texels, 1350, 1};
    std::vector<std::unique_ptr<image16>> band_tiles;

    fixture() {
        install_row_builders();
        deliver(tile_address(tile_kind::base, 0, 0, 0, tile_row_texels, 1350), earth.pixels);
    }

    void deliver(tile_address a, std::shared_ptr<tile_pixels> p) {
        g->post_loaded_tile(tile_image(a, tile_image::decoded_image(p)));
        g->on_arrival_timer();
    }

    // The worst chain: at every level 2 to 10 the bands over the view hold a column pair on the far side of
    // the globe, so each lookup walks from level 10 down to level 1, which always answers.
    void load_deep_chain() {
        visible_range range;
        g->choose_level(range);
        int saved_pairs[pyramid_levels];
        std::copy(std::begin(level_pair), std::end(level_pair), saved_pairs);
        for (int level = 1; level <= 10; ++level) {
            const int bands = 9 << (level - 1), columns = 1 << level;
            const int north = static_cast<int>((1.5707963 - range.north) / 3.14159265 * bands);
            const int south = static_cast<int>((1.5707963 - range.south) / 3.14159265 * bands);
            const tile_kind kind = level <= 5 ? tile_kind::base : tile_kind::fine_base;
            int first = 0;
            if (level > 1) {
                first = (saved_pairs[level] + columns / 2) % columns;
                level_pair[level] = first;
            }
            for (int band = std::max(0, north); band <= std::min(bands - 1, south); ++band) {
                for (int column : {first, (first + 1) % columns}) {
                    band_tiles.push_back(std::make_unique<image16>(tile_row_texels, 300, level * 7 + column));
                    deliver(tile_address(kind, level, column, band, tile_row_texels, 300),
                            band_tiles.back()->pixels);
                }
            }
        }
        std::copy(std::begin(saved_pairs), std::end(saved_pairs), std::begin(level_pair));
    }
};

fixture& shared_fixture() {
    static fixture f;
    return f;
}

void render_view(int width, int height, int step, double altitude, double tilt = 0.3, double rotation = 1.0) {
    shared_fixture().g->render(width, height, tilt, rotation, altitude, step, rotation_in_turns(rotation));
}

void BM_sample_pass_full(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state)
        render_view(w, h, 1, 700);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_sample_pass_full)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The rays of a 1080p view cast on the calling thread alone: the sample pass's cost per pixel, whatever
// else the machine is doing; on each vector unit, the plain one being the baseline of the others.
void BM_sample_pass_1080p_one_core(benchmark::State& state) {
    const ray_lanes lanes = static_cast<ray_lanes>(state.range(0));
    const ray_lanes was = set_ray_lanes(lanes);
    state.SetLabel(lanes == ray_lanes::plain ? "plain" : lanes == ray_lanes::avx2 ? "avx2" : "avx512");
    row_splitter one(1);
    globe_camera camera;
    camera.set(1920, 1080, 0.3, 700, 1);
    sample_grid grid;
    grid.resize(1920, 1080, 1);
    const row_tables rows{nullptr, 0, fine_rows, fine_rows + star_rows};
    for (auto _ : state) {
        sample_pass(camera, rows, true, grid, &one);
        benchmark::DoNotOptimize(grid.row_cells(0));
        benchmark::ClobberMemory();
    }
    set_ray_lanes(was);
}
BENCHMARK(BM_sample_pass_1080p_one_core)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_sample_pass_quick(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int step = std::max((w + h) / 350, 2);
    for (auto _ : state)
        render_view(w, h, step, 700);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " step " + std::to_string(step));
}
BENCHMARK(BM_sample_pass_quick)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void compose_frame(benchmark::State& state, double altitude, bool deep, row_splitter* splitter = nullptr) {
    std::vector<std::uint16_t> frame(1920 * 1080);
    render_view(1920, 1080, 1, altitude);
    if (deep) shared_fixture().load_deep_chain();
    // Report how many nodes the centre sample's chain holds.
    const sample_grid& grid = shared_fixture().g->samples();
    int depth = 0;
    for (const lookup_node* n = grid.row_of(*grid.cell_at(960, 540))->base_node; n; n = n->next_)
        ++depth;
    state.SetLabel("chain of " + std::to_string(depth) + " nodes at the centre");
    const double turns = rotation_in_turns(1.0);
    pixel_port port{frame.data(), 1920 * 2, 1920, 1080};
    for (auto _ : state) {
        compose(shared_fixture().g->samples(), port, 0, turns, splitter);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void BM_compose_1080p_level0(benchmark::State& state) {
    compose_frame(state, 20, false);
}
BENCHMARK(BM_compose_1080p_level0)->Unit(benchmark::kMillisecond);

// The same on the calling thread alone: the cost per pixel, whatever else the machine is doing.
void BM_compose_1080p_level0_one_core(benchmark::State& state) {
    row_splitter one(1);
    compose_frame(state, 20, false, &one);
}
BENCHMARK(BM_compose_1080p_level0_one_core)->Unit(benchmark::kMillisecond);

// The whole globe in view: neighbouring pixels see rows far apart in the row table.
void BM_compose_1080p_whole_globe_one_core(benchmark::State& state) {
    row_splitter one(1);
    compose_frame(state, 700, false, &one);
}
BENCHMARK(BM_compose_1080p_whole_globe_one_core)->Unit(benchmark::kMillisecond);

void BM_compose_1080p_deep_chain(benchmark::State& state) {
    compose_frame(state, 2, true);
}
BENCHMARK(BM_compose_1080p_deep_chain)->Unit(benchmark::kMillisecond);

// CPU time of every thread of the process, in milliseconds: what a frame costs the machine as a whole.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A full frame as the view makes it when the camera settles: every pixel sampled, bands updated, and the
// samples composed into the frame.
void BM_full_render_1080p(benchmark::State& state) {
    std::vector<std::uint16_t> frame(1920 * 1080);
    pixel_port port{frame.data(), 1920 * 2, 1920, 1080};
    const double start = process_cpu_ms();
    for (auto _ : state) {
        render_view(1920, 1080, 1, 700);
        shared_fixture().g->draw(port, rotation_in_turns(1.0));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_full_render_1080p)->Unit(benchmark::kMillisecond);

// Dragging the globe on a 4K screen: each step turns the globe a little further and renders and composes
// the whole frame again.
void BM_drag_step_4k(benchmark::State& state) {
    std::vector<std::uint16_t> frame(3840 * 2160);
    pixel_port port{frame.data(), 3840 * 2, 3840, 2160};
    double rotation = 1.0;
    const double start = process_cpu_ms();
    for (auto _ : state) {
        rotation = std::fmod(rotation + 0.01, 2 * 3.14159265358979);
        render_view(3840, 2160, 1, 700, 0.3, rotation);
        shared_fixture().g->draw(port, rotation_in_turns(rotation));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_drag_step_4k)->Unit(benchmark::kMillisecond);

void BM_memcpy_1080p_frame(benchmark::State& state) {
    std::vector<std::uint16_t> a(1920 * 1080, 7), b(1920 * 1080);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_1080p_frame)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints, after the usual table, each figure per frame and its ratio to the memcpy of the same frame.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark; it comes after the single runs.
        for (const auto& run : runs) {
            if (run.iterations == 0 || run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Aggregate) repeated_ = true;
            ms_[run.run_name.str()] =
                run.GetAdjustedRealTime() * 1000 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            cpu_ms_[run.run_name.str()] =
                run.GetAdjustedCPUTime() * 1000 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto all = run.counters.find("process_cpu_ms");
            if (all != run.counters.end()) process_ms_[run.run_name.str()] = all->second;
        }
    }
    void summary() const {
        auto get = [&](const std::string& name) {
            auto it = ms_.find(name);
            return it == ms_.end() ? -1.0 : it->second;
        };
        auto process = [&](const std::string& name) {
            auto it = process_ms_.find(name);
            return it == process_ms_.end() ? -1.0 : it->second;
        };
        auto cpu = [&](const std::string& name) {
            auto it = cpu_ms_.find(name);
            return it == cpu_ms_.end() ? -1.0 : it->second;
        };
        const double copy = get("BM_memcpy_1080p_frame");
        double load[1] = {0};
        getloadavg(load, 1);
        std::printf("\nper frame (wall clock%s; %u threads; load average %.1f while measuring):\n",
                    repeated_ ? ", medians" : "", std::thread::hardware_concurrency(), load[0]);
        for (const auto& [name, ms] : ms_) {
            std::printf("  %-36s %8.3f ms", name.c_str(), ms);
            if (copy > 0) std::printf("   %6.1fx memcpy", ms / copy);
            std::printf("\n");
        }
        auto verdict = [](bool ok) { return ok ? "met" : "NOT met"; };
        const double level0 = get("BM_compose_1080p_level0");
        const double quick =
            std::max(get("BM_sample_pass_quick/1280/800"), get("BM_sample_pass_quick/1920/1080"));
        const double full =
            std::max(get("BM_sample_pass_full/1280/800"), get("BM_sample_pass_full/1920/1080"));
        // A figure that was not measured (filtered out) is -1 and meets nothing.
        std::printf(
            "targets: compose 1080p within 8x memcpy: %.1fx %s; quick pass under 5 ms: %.2f ms %s; "
            "full pass under 60 ms: %.1f ms %s\n",
            level0 / copy, verdict(level0 > 0 && copy > 0 && level0 <= 8 * copy), quick,
            verdict(quick > 0 && quick < 5), full, verdict(full > 0 && full < 60));
        // The wall clock waits for every core; the CPU time over all threads shows what the frame costs.
        const double render = get("BM_full_render_1080p"), drag = get("BM_drag_step_4k");
        if (render > 0 || drag > 0) {
            std::printf(
                "targets: full render 1080p under 6 ms: %.2f ms wall %s (%.1f ms CPU over all threads); "
                "4K drag step under 16 ms: %.2f ms wall %s (%.1f ms CPU over all threads)\n",
                render, verdict(render > 0 && render < 6), process("BM_full_render_1080p"), drag,
                verdict(drag > 0 && drag < 16), process("BM_drag_step_4k"));
        }
        // The sample pass on one core on each vector unit, against the plain unit in the same run; in CPU
        // time, which waiting for a busy core does not stretch.
        const double plain = cpu("BM_sample_pass_1080p_one_core/0");
        if (plain > 0) {
            std::printf("sample pass 1080p on one core (CPU): plain %.1f ms", plain);
            for (const char* unit : {"1", "2"}) {
                const double ms = cpu(std::string("BM_sample_pass_1080p_one_core/") + unit);
                if (ms > 0)
                    std::printf("; %s %.1f ms (%.2fx)", unit[0] == '1' ? "avx2" : "avx512", ms, plain / ms);
            }
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, double> ms_, cpu_ms_, process_ms_;
    bool repeated_ = false;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
