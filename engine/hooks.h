// The calls the engine makes upwards into the application shell. Each hook has a harmless default (as if no
// window existed), so the engine builds and is tested on its own; the application's wiring installs the real
// ones. The data layers are reached through their registry (imaging/data_layer.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine_hooks {

// Until the map icons are reached directly: rebuilt every minute while time-of-day labels are shown.
extern std::function<void()> rebuild_map_icons;

// The shell's modal notice (text, flag); returns when it is closed.
extern std::function<void(const std::string& text, int flag)> message_dialog;

}  // namespace engine_hooks

// Names of the hooks above that still hold their default.
std::vector<std::string> engine_hooks_at_default();
