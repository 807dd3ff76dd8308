// The main window's keys as the toolkit takes them: the main window's accelerator table, and the same keys in
// the tool windows, where they run the main window's commands as its menu does.
#pragma once

#include <wx/accel.h>

#include <vector>

#include "mv2_win/menu_model.h"

class wxTopLevelWindow;

wxAcceleratorTable accelerator_table_of(const std::vector<accelerator_def>& keys);

// From now on the keys of tool_window_accelerators work in the window: each runs the command of the main
// window (the application's top window), as its menu item does, while the window's text fields keep their
// editing keys.
void take_main_window_keys(wxTopLevelWindow* window);
