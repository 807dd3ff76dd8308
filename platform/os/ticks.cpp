/*
 * Converts the steady clock to 60ths of a second. For example, 1,500,000 µs gives 1,500,000 × 60 /
 * 1,000,000 = 90 ticks.
 */
#include "platform/os/ticks.h"

#include <chrono>

std::int64_t tick_count() {
    using namespace std::chrono;
    auto since = steady_clock::now().time_since_epoch();
    return duration_cast<microseconds>(since).count() * ticks_per_second / 1000000;
}
