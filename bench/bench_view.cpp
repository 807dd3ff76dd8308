// The view's frame cost: one auto-rotation tick of a 1920 x 1080 headless view end to end (rotation step,
// compose, overlays, sprites, the frame handed to the window), next to a memcpy of the same frame; one frame
// of a drag on a 3840 x 2160 view; and the
// CPU the engine uses over 10 s with the globe still and nothing animating; a screen capture of the frame to
// PNG; and the memory held after 10,000 auto-rotation frames with every layer on against after the first 100.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/headless_view.h"
#include "foundation/db/database.h"
#include "platform/ui_loop/headless_loop.h"
#include "pyramid/row_builder.h"
#include "store/app_settings.h"
#include "store/schema.h"

namespace {

using namespace std::chrono_literals;

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;

// One earth state and view for every benchmark: building the globe is not what is measured.
struct fixture {
    headless_loop loop{true};
    std::string dir;
    std::unique_ptr<headless_view> view;

    fixture() {
        set_current_ui_loop(&loop);
        char pattern[] = "/tmp/mv_bench_view_XXXXXX";
        dir = mkdtemp(pattern);
        db::set_database_path(dir + "/mirovanta2.db");
        create_schema(db::get_connection());
        install_row_builders();
        grid_lines = true;
        grid_lon_delta = 15;
        grid_lat_delta = 15;
        earth_state::instance();
        view = std::make_unique<headless_view>();
        view->set_view_size({frame_width, frame_height});
        view->render(render_type::full);
        loop.advance(100ms);
    }
    ~fixture() {
        view.reset();
        destroy_earth_state();
        set_current_ui_loop(nullptr);
        db::close_all_connections();
        std::filesystem::remove_all(dir);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Beside the wall time, the CPU the whole process spends per tick: on a machine shared with other work the
// wall time mostly measures waiting for a core, while the CPU time is what the tick costs.
void auto_rotation_tick_1080p(benchmark::State& state) {
    fixture& f = shared();
    set_auto_rotation_speed(0.01);
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
        f.view->on_animation_timer();
        benchmark::DoNotOptimize(f.view->window().pixels());
    }
    const double cpu = process_cpu_seconds() - cpu0;
    set_auto_rotation_speed(0);
    state.counters["presented"] = static_cast<double>(f.view->presented().size());
    state.counters["process_cpu_ms_per_tick"] =
        state.iterations() ? cpu * 1000 / static_cast<double>(state.iterations()) : 0;
    f.view->clear_presented();
}
BENCHMARK(auto_rotation_tick_1080p)->Unit(benchmark::kMillisecond);

// One frame of a drag across a 3840 x 2160 view, end to end (camera, globe, overlays, sprites, the frame
// handed to the window). A sideways drag turns the globe over the samples it has; a drag up and down tilts
// it, which samples the globe again, coarsely, as the view does while the button is held.
void drag_frame_4k(benchmark::State& state) {
    fixture& f = shared();
    const bool tilting = state.range(0) == 1;
    set_auto_rotation_speed(0);
    f.view->set_view_size({3840, 2160});
    f.view->render(render_type::full);
    const point centre{1920, 1080};
    if (!f.view->mouse_down(centre)) state.SkipWithError("the press did not start a drag");
    // Far enough to start tilting at once, then back and forth around it.
    int offset = tilting ? 600 : 0;
    f.view->mouse_drag(tilting ? point{centre.x, centre.y - offset} : centre);
    int direction = 1;
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
        offset += 8 * direction;
        if (std::abs(offset) > 700) direction = -direction;
        f.view->mouse_drag(tilting ? point{centre.x, centre.y - offset} : point{centre.x + offset, centre.y});
        benchmark::DoNotOptimize(f.view->window().pixels());
    }
    const double cpu = process_cpu_seconds() - cpu0;
    f.view->mouse_up(tilting ? point{centre.x, centre.y - offset} : point{centre.x + offset, centre.y});
    state.counters["process_cpu_ms_per_frame"] =
        state.iterations() ? cpu * 1000 / static_cast<double>(state.iterations()) : 0;
    state.SetLabel(tilting ? "tilting; target: under 16 ms" : "turning; target: under 16 ms");
    f.view->clear_presented();
    f.view->set_view_size({frame_width, frame_height});
    f.view->render(render_type::full);
}
BENCHMARK(drag_frame_4k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void memcpy_of_the_frame(benchmark::State& state) {
    std::vector<std::uint8_t> from(std::size_t(frame_width) * frame_height * 2, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_of_the_frame)->Unit(benchmark::kMillisecond);

// The frame already on screen written to a PNG file, as the capture command does after its tick.
void capture_1080p_to_png(benchmark::State& state) {
    fixture& f = shared();
    set_auto_rotation_speed(0);
    f.view->on_animation_timer();
    const std::string path = f.dir + "/capture.png";
    bool written = false;
    for (auto _ : state) {
        f.view->request_capture(path, [&](bool w, int) { written = w; });
        f.view->on_animation_timer();
        if (!written) state.SkipWithError("capture not saved");
    }
    state.SetLabel("target: under 50 ms");
}
BENCHMARK(capture_1080p_to_png)->Unit(benchmark::kMillisecond);

// Ten seconds of wall time with the timers ticking as they would: the loop is advanced 50 ms after each
// 50 ms of sleep, so the process's CPU time is what the engine spends on a still globe.
void still_globe_cpu_over_10s(benchmark::State& state) {
    fixture& f = shared();
    set_auto_rotation_speed(0);
    f.loop.advance(2s);  // settle the last full render
    for (auto _ : state) {
        const double cpu0 = process_cpu_seconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(50ms);
            f.loop.advance(50ms);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double percent = (process_cpu_seconds() - cpu0) / wall * 100;
        state.counters["cpu_percent_of_one_core"] = percent;
        state.SetLabel(percent < 2 ? "target under 2 %: met" : "target under 2 %: NOT met");
    }
}
BENCHMARK(still_globe_cpu_over_10s)->Iterations(1)->Unit(benchmark::kSecond);

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Auto-rotation with clouds, sea-surface temperatures, near-real-time imagery, city lights, the manual sun,
// stars, the grid and every data layer switched on: what the process holds after the first 100 frames must
// not grow over the next 9,900.
void memory_over_10000_rotation_frames(benchmark::State& state) {
    fixture& f = shared();
    for (bool* on : {&city_lights,
                     &show_stars,
                     &show_nrtime,
                     &show_quakes,
                     &show_storms,
                     &show_webcams,
                     &show_volcanoes,
                     &show_icebergs,
                     &show_fires,
                     &show_wildfires,
                     &show_buoys,
                     &show_weather,
                     &show_clouds,
                     &show_coords,
                     &show_country_overlays,
                     &show_ocean_overlays,
                     &show_country_borders,
                     &show_state_borders,
                     &show_plate_borders,
                     &show_maglines,
                     &show_fractures,
                     &show_sst,
                     &show_temp,
                     &show_time,
                     &grid_lines})
        *on = true;
    load_clouds(true);
    earth_state::instance().set_manual_sun(true);
    set_auto_rotation_speed(0.01);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            f.view->on_animation_timer();
        f.loop.advance(100ms);
        f.view->clear_presented();
        const double after_100 = resident_mib();
        for (int i = 100; i < 10000; ++i) {
            f.view->on_animation_timer();
            if (i % 100 == 0) {
                f.loop.advance(100ms);
                f.view->clear_presented();  // the headless window's own record of presented frames
            }
        }
        const double after_10000 = resident_mib();
        state.counters["MiB_after_100"] = after_100;
        state.counters["MiB_after_10000"] = after_10000;
        state.counters["growth_MiB"] = after_10000 - after_100;
        state.SetLabel(after_10000 <= after_100 + 1 ? "no growth: met" : "grew: NOT met");
    }
    set_auto_rotation_speed(0);
    earth_state::instance().set_manual_sun(false);
    f.view->clear_presented();
}
BENCHMARK(memory_over_10000_rotation_frames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
