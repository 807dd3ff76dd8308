// Time from launching the program to its first frame on screen, on a first start (fresh home: the database
// is made and the earth data imported; the agreement is accepted as soon as it shows, and the time it is
// on screen is left out) and on a warm start (the same home again). The program runs against the sample
// server in an X server of its own; the first lit frame is the first screenshot, after the log's "first
// frame" line, whose pixel under the view's centre is lit. Beside each warm start, the program's peak
// resident memory; and the CPU the program uses while its globe stands still.
//
// The same warm start in this process, without the toolkit and the X server: the engine's start-up, the
// engine core over a 1920 x 1080 headless view, and the UI loop run until the view's centre is lit; with
// the CPU time and the peak resident memory it took.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "engine/database_location.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_startup.h"
#include "engine/headless_view.h"
#include "engine/tests/process_reset.h"
#include "engine/wiring.h"
#include "foundation/db/database.h"
#include "layers/wiring.h"
#include "mv2_win/tests/gui/x_session.h"
#include "platform/ui_loop/headless_loop.h"
#include "pyramid/row_builder.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/server_session.h"

namespace {

using namespace gui_test;
using clock_type = std::chrono::steady_clock;

struct sample_site {
    sample_site() {
        server.start();
        sample::sample_options options;
        options.base_url = server.base_url();
        options.now = std::time(nullptr);
        data = std::make_unique<sample::sample_data>(options);
        data->install(resources);
    }
    sample::resource_set resources;
    sample::server server{resources};
    std::unique_ptr<sample::sample_data> data;
};

x_server& screen() {
    static x_server x;
    return x;
}

sample_site& site() {
    static sample_site s;
    return s;
}

// A field of /proc/PID/status ("VmHWM", "VmRSS") in MiB; 0 when the process is gone.
double status_mib(const std::string& pid, const std::string& field) {
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(field + ":")) continue;
        std::istringstream value(line.substr(field.size() + 1));
        double kib = 0;
        value >> kib;
        return kib / 1024;
    }
    return 0;
}

// Launches with C held (so the program logs), accepts the agreement when it shows, and returns the seconds
// to the first frame without the agreement's time on screen; negative on failure. peak_mib: the program's
// peak resident memory once its first lit frame is on screen.
double launch(temp_home& home, double* peak_mib = nullptr) {
    Display* d = screen().display();
    std::filesystem::remove(home.log());
    const auto start = clock_type::now();
    press_key(d, "c", true);
    app_process app(screen(), home);
    wait_until([&] { return std::filesystem::exists(home.log()) || !app.running(); });
    press_key(d, "c", false);
    clock_type::duration in_dialog{};
    bool accepted = false;
    const bool shown = wait_until(
        [&] {
            if (!accepted && !find_windows(d, "Mirovanta License").empty()) {
                const auto seen = clock_type::now();
                tap_key(d, "Return");
                wait_until([&] { return find_windows(d, "Mirovanta License").empty(); });
                in_dialog = clock_type::now() - seen;
                accepted = true;
            }
            return read_file(home.log()).find("first frame") != std::string::npos || !app.running();
        },
        std::chrono::seconds(120));
    auto windows = find_windows(d, "Mirovanta");
    bool lit = false;
    if (shown && !windows.empty()) {
        const screen_rect r = window_rect(d, windows.front());
        // The view fills the frame below its menu bar.
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2 + 10;
        lit = wait_until(
            [&] {
                const unsigned rgb = grab_screen(d).at(cx, cy);
                return std::max({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu}) > 24;
            },
            std::chrono::seconds(60));
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start - in_dialog).count();
    if (peak_mib) *peak_mib = status_mib(std::to_string(app.pid()), "VmHWM");
    if (!windows.empty()) close_window(d, windows.front());
    app.wait_exit();
    return lit ? seconds : -1;
}

void first_start_of_program(benchmark::State& state) {
    for (auto _ : state) {
        temp_home home;
        home.point_at_server(site().server.base_url());
        const double s = launch(home);
        if (s < 0) state.SkipWithError("no lit frame");
        state.SetIterationTime(s);
    }
}

void warm_start_of_program(benchmark::State& state) {
    temp_home home;
    home.point_at_server(site().server.base_url());
    launch(home);
    double peak = 0;
    for (auto _ : state) {
        double p = 0;
        const double s = launch(home, &p);
        if (s < 0) state.SkipWithError("no lit frame");
        state.SetIterationTime(s);
        peak = std::max(peak, p);
    }
    state.counters["peak_MiB"] = peak;
    state.SetLabel(peak < 120 ? "peak target under 120 MiB: met" : "peak target under 120 MiB: NOT met");
}

// User and system CPU seconds a process has used so far (from /proc/PID/stat); negative when it is gone.
double cpu_seconds_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    double user = 0, system = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> user >> system)) return -1;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program on a warm start with auto-rotation off, once its first frame is on screen and the start
// has settled: the CPU it uses over 10 s while the globe stands still.
void still_program_cpu_over_10s(benchmark::State& state) {
    temp_home home;
    home.point_at_server(site().server.base_url());
    launch(home);
    db::set_database_path(home.database());
    db::get_connection().exec("replace into app_settings (id, value) values ('auto_rotation_delta', 0)");
    db::close_all_connections();
    Display* d = screen().display();
    for (auto _ : state) {
        std::filesystem::remove(home.log());
        press_key(d, "c", true);
        app_process app(screen(), home);
        wait_until([&] { return std::filesystem::exists(home.log()) || !app.running(); });
        press_key(d, "c", false);
        const bool shown = wait_until(
            [&] { return read_file(home.log()).find("first frame") != std::string::npos || !app.running(); },
            std::chrono::seconds(120));
        // Tiles, layers and the first data refresh arrive in the first seconds; what is measured comes after.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu0 = cpu_seconds_of(app.pid());
        const auto wall0 = clock_type::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu1 = cpu_seconds_of(app.pid());
        const double wall = std::chrono::duration<double>(clock_type::now() - wall0).count();
        if (!shown || cpu0 < 0 || cpu1 < 0) state.SkipWithError("the program did not run through");
        const double percent = (cpu1 - cpu0) / wall * 100;
        state.counters["cpu_percent_of_one_core"] = percent;
        state.SetLabel(percent < 2 ? "target under 2 %: met" : "target under 2 %: NOT met");
        auto windows = find_windows(d, "Mirovanta");
        if (!windows.empty()) close_window(d, windows.front());
        app.wait_exit();
    }
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether the frame shows the globe's imagery: a pixel of a sparse grid over the middle of the view is
// lit (one pixel alone may lie on the night side or on a dark sea).
bool frame_lit(const media::pixel_buffer& window) {
    for (int y = window.height() / 3; y < window.height() * 2 / 3; y += 24)
        for (int x = window.width() / 3; x < window.width() * 2 / 3; x += 24) {
            const media::rgb_color c = window.get_pixel(x, y);
            if (std::max({c.red, c.green, c.blue}) > 24 * 257) return true;
        }
    return false;
}

// One start as the program makes it, up to the first composed frame of a 1920 x 1080 view that shows the
// globe's imagery, with the UI loop running on its own clock; the engine stays up for the caller. False
// after a minute without one.
bool start_until_lit(headless_loop& loop, std::unique_ptr<earthcore>& core) {
    const auto start = clock_type::now();
    if (!locate_database() || !engine_startup(0)) return false;
    core = std::make_unique<earthcore>(std::make_unique<headless_view>());
    auto& view = static_cast<headless_view&>(*core->view());
    view.set_view_size({1920, 1080});
    while (clock_type::now() - start < std::chrono::seconds(60)) {
        if (!view.presented().empty() && frame_lit(view.window())) return true;
        // Nothing due: a millisecond's pause keeps the wait itself out of the CPU time.
        if (!loop.run_once()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A home of its own for the in-process starts, named by the environment as the program's would be, with a
// database that one first start has filled and a globe image that its first frame has cached.
struct warm_home {
    temp_home home;
    bool ready = false;
    explicit warm_home(headless_loop& loop) {
        home.point_at_server(site().server.base_url());
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("HOME", (home.root() + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.data().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.config().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home.root() + "/cache").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", home.desktop().c_str(), 1);
        wire_engine();
        install_row_builders();
        install_layer_hooks();
        std::unique_ptr<earthcore> core;
        ready = start_until_lit(loop, core);
        core.reset();
        end_process_run(true);
    }
};

// From the engine's start-up to the first lit frame. The peak is the process's, reset just before the
// start; the first start that made the database is not part of it.
void warm_start_in_process(benchmark::State& state) {
    headless_loop loop;
    set_current_ui_loop(&loop);
    warm_home home(loop);
    double peak = 0, cpu = 0, growth = 0;
    bool ok = home.ready;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size starts again from now
        const double resident = status_mib("self", "VmRSS");
        const double cpu0 = process_cpu_seconds();
        const auto start = clock_type::now();
        std::unique_ptr<earthcore> core;
        ok = start_until_lit(loop, core) && ok;
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
        cpu += process_cpu_seconds() - cpu0;
        peak = std::max(peak, status_mib("self", "VmHWM"));
        growth = std::max(growth, status_mib("self", "VmHWM") - resident);
        core.reset();
        end_process_run(true);
    }
    set_current_ui_loop(nullptr);
    if (!ok) state.SkipWithError("no lit frame");
    state.counters["process_cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = peak;
    state.counters["peak_growth_MiB"] = growth;
    state.SetLabel("target under 250 ms");
}

}  // namespace

BENCHMARK(first_start_of_program)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(warm_start_of_program)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(warm_start_in_process)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(still_program_cpu_over_10s)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
