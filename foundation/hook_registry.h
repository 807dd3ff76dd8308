// What the wiring uses to install one of the hooks that remain between the engine, the in-view controls and
// the data layers.
#pragma once

#include <utility>

template <class Hook, class Value>
void install_hook(Hook& hook, Value&& value) {
    hook = std::forward<Value>(value);
}
