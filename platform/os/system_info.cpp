#include "platform/os/system_info.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::string os_name() {
    return "unknown";
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

void lower_thread_priority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
    // The kernel's I/O priority: class 3 (idle) in the top bits; "who" 1 is a single thread.
    constexpr int ioprio_class_idle = 3;
    constexpr int ioprio_class_shift = 13;
    constexpr int ioprio_who_process = 1;
    ::syscall(SYS_ioprio_set, ioprio_who_process, static_cast<int>(tid), ioprio_class_idle << ioprio_class_shift);
}
