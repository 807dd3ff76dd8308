// The calls the data layers make upwards, into the application shell, and the one seam the layers' refreshes
// pass through. Each has a harmless default; the shell's wiring installs the windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/hooks.h"

class job;

namespace layer_hooks {

// Hands a layer's refresh job to the server gate (the connection monitor) without running it at once. The
// job already holds its follow-up; it comes along so that whoever replaces the gate can run it.
extern std::function<void(std::shared_ptr<job> update, std::shared_ptr<job> follow_up)> submit_refresh;
// Opens (or brings to the front) the picture window of the webcam.
extern std::function<void(const std::string& wcode)> open_webcam_window;
// Runs the webcam editor for the webcam; the city code of the saved webcam, or empty when cancelled.
extern std::function<std::string(const std::string& wcode)> run_edit_webcam;
// Cursor kinds around the layers' overlay switches (wait, arrow).
extern std::function<void(cursor_kind kind)> set_cursor_kind;

}  // namespace layer_hooks

// Names of the hooks above that still hold their default.
std::vector<std::string> layer_hooks_at_default();
