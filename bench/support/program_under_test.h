// The real program as the window benchmarks drive it: one X server for the whole run, and the program
// started in a home of its own, or another build of it named by MIROVANTA_BENCH_PROGRAM (to compare with
// an earlier build).
#pragma once

#include <cstdlib>
#include <memory>

#include "mv2_win/tests/gui/x_session.h"

namespace bench_support {

inline gui_test::x_server& screen() {
    static gui_test::x_server x;
    return x;
}

inline std::unique_ptr<gui_test::app_process> start_program(const gui_test::temp_home& home) {
    const char* other = std::getenv("MIROVANTA_BENCH_PROGRAM");
    if (other && *other) return gui_test::app_process::other(screen(), home, {other});
    return std::make_unique<gui_test::app_process>(screen(), home);
}

}  // namespace bench_support
