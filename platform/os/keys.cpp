/*
 * Keeps the installed key reader under a mutex. key_is_down copies it under the lock and calls it
 * outside, so a slow reader never blocks a setter.
 */
#include "platform/os/keys.h"

#include <mutex>

namespace {
std::mutex keys_mutex_;
key_state_reader reader_;
}  // namespace

void set_key_state_reader(key_state_reader reader) {
    std::lock_guard lock(keys_mutex_);
    reader_ = std::move(reader);
}

bool key_is_down(int virtual_key) {
    key_state_reader reader;
    {
        std::lock_guard lock(keys_mutex_);
        reader = reader_;
    }
    return reader ? reader(virtual_key) : false;
}
