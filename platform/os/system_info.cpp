#include "platform/os/system_info.h"

#include <sys/syscall.h>
#include <unistd.h>

std::string os_name() {
    return "unknown";
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}
