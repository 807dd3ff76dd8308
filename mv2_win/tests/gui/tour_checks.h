// What a user sees of a window on the screen, as the tour of the program's windows checks it: where the
// window manager stacks it, whether it lies wholly on the screen, whether another window covers part of it,
// and whether it has the keyboard.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace gui_test::tour {

std::string window_title(Display* d, Window w);
// The top-level window of the screen that holds the window: its frame under a window manager.
Window frame_of(Display* d, Window w);
screen_rect frame_rect(Display* d, Window w);
screen_rect screen_area(Display* d);
bool wholly_on_screen(Display* d, Window w);
// The program windows the window manager manages, bottom first (_NET_CLIENT_LIST_STACKING).
std::vector<Window> stacking_order(Display* d);
std::vector<Window> managed_windows(Display* d);
std::optional<Window> active_window(Display* d);
// The keyboard goes to the window or one of its children, and the manager calls it the active window.
bool has_input_focus(Display* d, Window w);
// The mapped top-level windows stacked above the window's frame that cover part of it, menus included.
std::vector<Window> windows_over(Display* d, Window w);
// A managed window, mapped, that was not among the ones given.
std::optional<Window> wait_new_window(Display* d, const std::vector<Window>& before,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
void click_at(Display* d, int x, int y);
// Title, frame rectangle, place in the stacking order and focus, in one line.
std::string describe_window(Display* d, Window w);

}  // namespace gui_test::tour
