// The longest time the program's main window leaves the window manager's ping (_NET_WM_PING) unanswered
// while it imports a large settings file (one favourite whose name fills 20 MB or 100 MB) through its File
// menu. The program starts with a fresh home in an X server of its own against the sample server; once its
// globe is drawn, the file is imported and the main window is pinged back to back until the import is
// logged as done. MIROVANTA_BENCH_PROGRAM names another build of the program to measure in place of this one
// (to compare with an earlier build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "bench/support/program_under_test.h"
#include "mv2_win/tests/gui/settings_import_drive.h"
#include "mv2_win/tests/gui/x_session.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"

namespace {

using namespace gui_test;
using clock_type = std::chrono::steady_clock;

using bench_support::screen;
using bench_support::start_program;

bool log_has(const temp_home& home, const std::string& text) {
    return read_file(home.log()).find(text) != std::string::npos;
}

// The longest unanswered stretch in milliseconds; negative when the program never got to the import.
double longest_unanswered_ms(std::size_t megabytes) {
    Display* d = screen().display();
    sample::resource_set resources;
    sample::server server(resources);
    if (server.start() <= 0) return -1;
    sample::sample_options options;
    options.base_url = server.base_url();
    options.now = std::time(nullptr);
    sample::sample_data data(options);
    data.install(resources);
    temp_home home;
    home.point_at_server(server.base_url());
    const std::string folder = typeable_folder("bench-import");
    const std::string file = folder + "/settings.xml";
    write_large_settings_file(file, megabytes << 20);

    // C held at start: the program logs, and the log tells when the import is done.
    press_key(d, "c", true);
    auto app = start_program(home);
    wait_until([&] { return std::filesystem::exists(home.log()) || !app->running(); });
    press_key(d, "c", false);
    if (!wait_window(d, "Mirovanta License")) return -1;
    tap_key(d, "Return");
    const auto frame = wait_window(d, "Mirovanta", std::chrono::seconds(180));
    if (!frame || !wait_until([&] { return log_has(home, "first frame"); }, std::chrono::seconds(180)))
        return -1;
    if (!import_through_menu(d, *frame, file).empty()) return -1;

    clock_type::duration longest{};
    const auto end = clock_type::now() + std::chrono::minutes(5);
    for (bool done = false; !done && clock_type::now() < end;) {
        const auto sent = clock_type::now();
        ping_window(d, *frame, std::chrono::minutes(5));
        longest = std::max(longest, clock_type::now() - sent);
        done = log_has(home, "user settings imported") || log_has(home, "user settings import:");
    }
    close_window(d, *frame);
    app->wait_exit(std::chrono::seconds(60));
    std::filesystem::remove_all(folder);
    return std::chrono::duration<double, std::milli>(longest).count();
}

void settings_import_ping(benchmark::State& state) {
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        const double ms = longest_unanswered_ms(megabytes);
        if (ms < 0) state.SkipWithError("the program never got to the import");
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["longest_unanswered_ms"] = worst;
    state.SetLabel(std::to_string(megabytes) + " MB file" +
                   (worst < 250 ? "; target under 250 ms: met" : "; target under 250 ms: NOT met"));
}

}  // namespace

BENCHMARK(settings_import_ping)
    ->Arg(20)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
