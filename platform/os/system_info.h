// Facts about the running system: the short operating-system name shown at start-up and sent at log-in,
// and thread ids for log lines.
#pragma once

#include <cstdint>
#include <string>

// The short names of the system's table cover only the platforms the application first ran on; every other
// platform, this one included, is "unknown".
std::string os_name();

// The kernel's id of the calling thread.
std::uint64_t current_thread_id();

// Lets the calling thread run only when nothing more urgent waits: the lowest processor priority and the
// idle class of disk reads and writes, for this thread alone.
void lower_thread_priority();
