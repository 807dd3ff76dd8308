#include "engine/globe_hooks.h"

namespace globe_hooks {
std::function<bool(const std::string&)> file_cache_contains = [](const std::string&) { return false; };
std::function<void(const tile_address&)> load_from_cache = [](const tile_address&) {};
std::function<void(const tile_address&)> post_tile_fetch = [](const tile_address&) {};
std::function<void(const tile_image&)> requeue_overlay = [](const tile_image&) {};
std::function<void(const std::string&)> cancel_tile_fetch = [](const std::string&) {};
std::function<int(const std::string&)> setting = [](const std::string&) { return 0; };
std::function<void(const tile_image&)> cloud_frame_arrived = [](const tile_image&) {};
std::function<void(const tile_image&)> sst_frame_arrived = [](const tile_image&) {};
std::function<void(bool)> pause_animations = [](bool) {};
std::function<void()> first_draw = [] {};
}  // namespace globe_hooks
