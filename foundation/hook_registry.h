// Counting the wiring's installs of the program's upward hooks: a hook installed twice means one install
// silently replaced another, which a test of the whole start-up must find.
#pragma once

#include <map>
#include <mutex>
#include <utility>

namespace hook_installs {

struct registry {
    std::mutex lock;
    std::map<const void*, int> counts;
};

inline registry& the_registry() {
    static registry r;
    return r;
}

// How often the hook at the address was installed since the counts were last forgotten.
inline int count(const void* hook) {
    registry& r = the_registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.counts.find(hook);
    return it == r.counts.end() ? 0 : it->second;
}

// How many hooks were installed more than once.
inline int installed_twice() {
    registry& r = the_registry();
    std::lock_guard<std::mutex> hold(r.lock);
    int n = 0;
    for (const auto& [hook, installs] : r.counts)
        n += installs > 1 ? 1 : 0;
    return n;
}

inline void note(const void* hook) {
    registry& r = the_registry();
    std::lock_guard<std::mutex> hold(r.lock);
    ++r.counts[hook];
}

inline void forget() {
    registry& r = the_registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.counts.clear();
}

}  // namespace hook_installs

// What the wiring uses to install a hook.
template <class Hook, class Value>
void install_hook(Hook& hook, Value&& value) {
    hook = std::forward<Value>(value);
    hook_installs::note(&hook);
}
