/*
 * Answers what the X server and the window manager say about a window: root-window properties give
 * the managed windows, their stacking and the active one, and XQueryTree walks up to a window's
 * frame or across the root's children to find what lies above it. The focus check combines the
 * manager's active window with the server's input focus. describe_window gathers title, frame,
 * stacking place and focus into one line. Each call asks the server afresh, so a result holds only
 * for the moment it was taken.
 */
#include "tour_checks.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <sstream>

namespace gui_test::tour {

namespace {

// Reads a root-window property as a list of windows, at most 4096 32-bit items. A missing
// property, one of another type, or a failed read gives an empty list.
std::vector<Window> root_window_list(Display* d, const char* property) {
    const Atom atom = XInternAtom(d, property, False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        windows.assign(items, items + count);
    }
    if (data) XFree(data);
    return windows;
}

// Rectangles overlap when each starts before the other ends on both axes, so edges that only touch
// do not count: a at x 0 with width 10 and b at x 10 fail because 10 < 10 is false.
bool intersect(const screen_rect& a, const screen_rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME through XFetchName. A window with
// neither gives an empty string.
std::string window_title(Display* d, Window w) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Climbs the parents until one's parent is the root. A child of the root is its own frame, and a
// failed query returns the window given.
Window frame_of(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    for (Window at = w;;) {
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, at, &root_return, &parent, &children, &count)) return w;
        if (children) XFree(children);
        // A zero parent means the root itself was reached, so asking about the root returns the
        // root.
        if (parent == root || parent == 0) return at;
        at = parent;
    }
}

screen_rect frame_rect(Display* d, Window w) {
    return window_rect(d, frame_of(d, w));
}

screen_rect screen_area(Display* d) {
    return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// A frame of zero size counts as off screen. On an 800 x 600 screen, a frame at x 700 that is 120
// wide fails, since 820 > 800.
bool wholly_on_screen(Display* d, Window w) {
    const screen_rect f = frame_rect(d, w), s = screen_area(d);
    return f.width > 0 && f.height > 0 && f.x >= s.x && f.y >= s.y && f.x + f.width <= s.x + s.width &&
           f.y + f.height <= s.y + s.height;
}

std::vector<Window> stacking_order(Display* d) {
    return root_window_list(d, "_NET_CLIENT_LIST_STACKING");
}

std::vector<Window> managed_windows(Display* d) {
    return root_window_list(d, "_NET_CLIENT_LIST");
}

// The property holds a single window, and None there means no window is active.
std::optional<Window> active_window(Display* d) {
    const auto active = root_window_list(d, "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == None) return std::nullopt;
    return active.front();
}

bool has_input_focus(Display* d, Window w) {
    // The active window must match only while a manager publishes a stacking list. With no manager
    // the list is empty, and only the server's focus is checked.
    if (!stacking_order(d).empty() && active_window(d) != w) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window root = DefaultRootWindow(d);
    // Walking up from the focused window lets focus on any child of w count. Focus on None or
    // PointerRoot never matches.
    for (Window at = focus; at != None && at != PointerRoot && at != root;) {
        if (at == w) return true;
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, at, &root_return, &parent, &children, &count)) return false;
        if (children) XFree(children);
        at = parent;
    }
    return false;
}

std::vector<Window> windows_over(Display* d, Window w) {
    const Window frame = frame_of(d, w);
    const screen_rect own = window_rect(d, frame);
    std::vector<Window> over;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The root's children come bottom first, as they are stacked.
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return over;
    // Only windows after the frame in the root's bottom-first list are above it. Unmapped or
    // non-overlapping ones are skipped.
    bool above = false;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == frame) {
            above = true;
            continue;
        }
        XWindowAttributes attrs;
        if (above && XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
            intersect(own, window_rect(d, children[i])))
            over.push_back(children[i]);
    }
    if (children) XFree(children);
    return over;
}

// Polls until a viewable managed window absent from before appears and returns the first one
// found. Returns nullopt once the limit passes.
std::optional<Window> wait_new_window(Display* d, const std::vector<Window>& before,
                                      std::chrono::milliseconds limit) {
    std::optional<Window> found;
    wait_until(
        [&] {
            for (Window w : managed_windows(d)) {
                XWindowAttributes attrs;
                if (std::find(before.begin(), before.end(), w) == before.end() &&
                    XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

void click_at(Display* d, int x, int y) {
    move_pointer(d, x, y);
    press_button(d, 1, true);
    press_button(d, 1, false);
}

std::string describe_window(Display* d, Window w) {
    const screen_rect f = frame_rect(d, w);
    const auto order = stacking_order(d);
    const auto at = std::find(order.begin(), order.end(), w);
    std::ostringstream s;
    s << "\"" << window_title(d, w) << "\" frame " << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
    // The place counts from 1 at the bottom, since the list is bottom first. A window missing from
    // the list gets no place.
    if (at != order.end()) s << ", stacked " << (at - order.begin() + 1) << " of " << order.size();
    if (has_input_focus(d, w)) s << ", focused";
    return s.str();
}

}  // namespace gui_test::tour
