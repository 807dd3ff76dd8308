// The longest time the program's window leaves the window manager's ping (_NET_WM_PING) unanswered during a
// first start whose server hangs or trickles. The program starts with a fresh home in an X server of its own
// against a stalling loopback server; its agreement is accepted as soon as it shows; from the moment its
// log-in reaches the server, its splash window is pinged back to back for 8 s, and a ping still unanswered
// then counts for the whole time it waited. MIROVANTA_BENCH_PROGRAM names another build of the program to
// measure in place of this one (to compare with an earlier build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "bench/support/program_under_test.h"
#include "mv2_win/tests/gui/x_session.h"
#include "platform/tests/inet_slow_server.h"

namespace {

using namespace gui_test;
using inet_test::pace;
using inet_test::slow_server;
using clock_type = std::chrono::steady_clock;

constexpr auto measured = std::chrono::seconds(8);

using bench_support::screen;
using bench_support::start_program;

// The longest unanswered stretch in milliseconds; negative when the program never got to its wait.
double longest_unanswered_ms(pace kind) {
    Display* d = screen().display();
    slow_server server(kind);
    temp_home home;
    home.point_at_server(server.base_url());
    auto app = start_program(home);
    const bool waiting = wait_until(
        [&] {
            if (!find_windows(d, "Mirovanta License").empty()) {
                tap_key(d, "Return");
                wait_until([&] { return find_windows(d, "Mirovanta License").empty(); });
            }
            return server.requests() > 0 || !app->running();
        },
        std::chrono::seconds(120));
    std::optional<Window> splash;
    if (!waiting || !wait_until([&] { return (splash = find_splash_window(d)).has_value(); })) return -1;
    const auto end = clock_type::now() + measured;
    clock_type::duration longest{};
    for (auto now = clock_type::now(); now < end; now = clock_type::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        ping_window(d, *splash, left);
        longest = std::max(longest, clock_type::now() - now);
    }
    return std::chrono::duration<double, std::milli>(longest).count();
}

void first_start_ping(benchmark::State& state) {
    const auto kind = state.range(0) == 0 ? pace::silent : pace::trickle;
    double worst = 0;
    for (auto _ : state) {
        const double ms = longest_unanswered_ms(kind);
        if (ms < 0) state.SkipWithError("the program never waited on the server");
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["longest_unanswered_ms"] = worst;
    state.SetLabel(
        std::string(kind == pace::silent ? "hanging" : "trickling") +
        (worst < 250 ? " server; target under 250 ms: met" : " server; target under 250 ms: NOT met"));
}

}  // namespace

BENCHMARK(first_start_ping)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
