/*
 * Defines the imaging hooks and gives each one a harmless default during static initialisation.
 * install assigns a default and records a check that compares the hook's stored target type with
 * that default's lambda type. Each check therefore holds until other code assigns a different
 * callable. reset installs every default again and rebuilds the check list, and hooks_at_default
 * runs the checks in install order.
 */
#include "imaging/hooks.h"

#include <typeinfo>
#include <utility>

namespace imaging_hooks {

std::function<int()> zoom_position;
std::function<bool(double, double, double, int&, int&, double&)> vector_to_screen;
std::function<bool(double, double, double, int&, int&, double&)> latlon_to_screen;
std::function<void(double)> set_camera_altitude;
std::function<void(double)> set_auto_rotation_speed;
std::function<void()> update_zoom_position;
std::function<void(bool)> request_redraw;
std::function<void(int)> set_tool_mode;
std::function<void(bool)> set_day_night_shading;
std::function<void(bool)> set_stars_visible;
std::function<void(int, bool)> set_overlay_flag;
std::function<void()> build_grid_labels;
std::function<void()> clear_grid_labels;

namespace {

// Every hook's name with a test of whether it still holds its default.
std::vector<std::pair<const char*, std::function<bool()>>>& checks() {
    static std::vector<std::pair<const char*, std::function<bool()>>> list;
    return list;
}

template <class Hook, class Default>
void install(Hook& hook, const char* name, Default fn) {
    hook = fn;
    // Each lambda has its own closure type, so the test tells this default apart from any other
    // callable. The reference to the hook stays valid because the hook lives at namespace scope.
    checks().emplace_back(name, [&hook] { return hook.target_type() == typeid(Default); });
}

void install_defaults() {
    // Cleared first so that a reset does not leave two checks for each hook.
    checks().clear();
    // Zoom position 1 is the nearest.
    install(zoom_position, "zoom_position", [] { return 1; });
    install(vector_to_screen, "vector_to_screen",
            [](double, double, double, int&, int&, double&) { return false; });
    install(latlon_to_screen, "latlon_to_screen",
            [](double, double, double, int&, int&, double&) { return false; });
    install(set_camera_altitude, "set_camera_altitude", [](double) {});
    install(set_auto_rotation_speed, "set_auto_rotation_speed", [](double) {});
    install(update_zoom_position, "update_zoom_position", [] {});
    install(request_redraw, "request_redraw", [](bool) {});
    install(set_tool_mode, "set_tool_mode", [](int) {});
    install(set_day_night_shading, "set_day_night_shading", [](bool) {});
    install(set_stars_visible, "set_stars_visible", [](bool) {});
    install(set_overlay_flag, "set_overlay_flag", [](int, bool) {});
    install(build_grid_labels, "build_grid_labels", [] {});
    install(clear_grid_labels, "clear_grid_labels", [] {});
}

// Defined after the hooks in this file, so they are constructed before the defaults are assigned
// to them.
const bool installed = (install_defaults(), true);

}  // namespace

void reset() {
    install_defaults();
}

std::vector<std::string> hooks_at_default() {
    (void)installed;
    std::vector<std::string> names;
    for (const auto& [name, at_default] : checks())
        if (at_default()) names.emplace_back(name);
    return names;
}

}  // namespace imaging_hooks
