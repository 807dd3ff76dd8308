// Telling whether a hook still holds its default: the defaults are plain functions, so the hook's target is
// compared with that function's address.
#pragma once

#include <functional>
#include <string>
#include <vector>

template <class R, class... A>
bool hook_is_default(const std::function<R(A...)>& hook, R (*default_function)(A...)) {
    if (!hook) return true;
    auto* target = hook.template target<R (*)(A...)>();
    return target && *target == default_function;
}

// Appends the name when the hook holds its default.
template <class R, class... A>
void note_default(std::vector<std::string>& out, const char* name, const std::function<R(A...)>& hook,
                  R (*default_function)(A...)) {
    if (hook_is_default(hook, default_function)) out.push_back(name);
}
