// The application clock for animations and short delays: 60 ticks a second on the monotonic clock.
#pragma once

#include <cstdint>

// Ticks since an arbitrary fixed start; never goes backwards, unaffected by changes of the wall clock.
std::int64_t tick_count();

constexpr std::int64_t ticks_per_second = 60;
