// Time from launching the program to its first frame on screen, on a first start (fresh home: the database
// is made and the earth data imported; the agreement is accepted as soon as it shows, and the time it is
// on screen is left out) and on a warm start (the same home again). The program runs against the sample
// server in an X server of its own; the first lit frame is the first screenshot, after the log's "first
// frame" line, whose pixel under the view's centre is lit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "mv2_win/tests/gui/x_session.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"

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

// Launches with C held (so the program logs), accepts the agreement when it shows, and returns the seconds
// to the first frame without the agreement's time on screen; negative on failure.
double launch(temp_home& home) {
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
    if (!windows.empty()) close_window(d, windows.front());
    app.wait_exit();
    return lit ? seconds : -1;
}

void first_start(benchmark::State& state) {
    for (auto _ : state) {
        temp_home home;
        home.point_at_server(site().server.base_url());
        const double s = launch(home);
        if (s < 0) state.SkipWithError("no lit frame");
        state.SetIterationTime(s);
    }
}

void warm_start(benchmark::State& state) {
    temp_home home;
    home.point_at_server(site().server.base_url());
    launch(home);
    for (auto _ : state) {
        const double s = launch(home);
        if (s < 0) state.SkipWithError("no lit frame");
        state.SetIterationTime(s);
    }
}

}  // namespace

BENCHMARK(first_start)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(warm_start)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
