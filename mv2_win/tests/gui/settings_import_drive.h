// The real program's file dialogs as a user meets them: a File menu item, the path typed into the file
// dialog, Return. What the application tests and the benchmark of the import share.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "x_session.h"

namespace gui_test {

// A valid settings file of about `bytes` bytes: one favourite whose name takes nearly all of it.
inline void write_large_settings_file(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n<favorite name=\"Large ";
    const std::string block(1 << 20, 'n');
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out << "\" phi=\"0.5\" theta=\"1\" focalLen=\"700\" rotation=\"0\"/>\n</user_settings>\n";
}

// A folder whose path the keyboard can type without Shift (lower-case letters, digits, '-', '/', '.').
inline std::string typeable_folder(const std::string& name) {
    const std::string path = "/tmp/mv-" + name + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(path);
    return path;
}

// Types text made of lower-case letters, digits and "/-." on the focused window.
inline void type_plain_text(Display* d, const std::string& text) {
    for (char c : text) {
        const std::string key = c == '/'   ? "slash"
                                : c == '-' ? "minus"
                                : c == '.' ? "period"
                                           : std::string(1, c);
        tap_key(d, key.c_str());
    }
}

// The top-level windows (not menus) mapped now.
inline std::set<Window> mapped_top_levels(Display* d) {
    std::set<Window> shown;
    for (Window w : mapped_windows(d)) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, w, &attrs) && !attrs.override_redirect) shown.insert(w);
    }
    return shown;
}

// Chooses the File menu's item (1 the first) in the main window (no window manager: the keyboard follows the
// pointer) and types `path` into the file dialog it opens, then Return. Empty when the dialog closed or, with
// `asked` given (a save dialog, whose whole proposed name is typed over), when it asked something in a window
// of its own (which `asked` then holds along with the dialog in `dialog_shown`); else what did not come up.
inline std::string file_dialog_through_menu(Display* d, Window frame, int item, const std::string& path,
                                            std::optional<Window>* asked = nullptr,
                                            std::optional<Window>* dialog_shown = nullptr) {
    const std::set<Window> before = mapped_top_levels(d);
    const screen_rect r = window_rect(d, frame);
    move_pointer(d, r.x + 20, r.y + 10);
    press_button(d, 1, true);
    press_button(d, 1, false);
    // The menu's pop-up is mapped once the toolkit opened it.
    bool menu_open = wait_until([&] {
        for (Window w : mapped_windows(d)) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(d, w, &attrs) && attrs.override_redirect && attrs.height > 40)
                return true;
        }
        return false;
    });
    if (!menu_open) return "the File menu did not open";
    for (int i = 0; i < item; ++i)
        tap_key(d, "Down");
    tap_key(d, "Return");
    std::optional<Window> dialog;
    if (!wait_until([&] {
            for (Window w : mapped_top_levels(d))
                if (!before.count(w) && window_rect(d, w).width > 200) dialog = w;
            return dialog.has_value();
        }))
        return "the file dialog did not open";
    const screen_rect dr = window_rect(d, *dialog);
    move_pointer(d, dr.x + dr.width / 2, dr.y + dr.height / 2);
    // The dialog takes the keyboard once it is drawn: a round trip through the program's queue.
    ping_window(d, frame, std::chrono::seconds(30));
    // A save dialog's name field holds the proposed name with its stem selected: all of it is typed over.
    if (asked) {
        press_key(d, "Control_L", true);
        tap_key(d, "a");
        press_key(d, "Control_L", false);
    }
    // A typed slash opens the dialog's location field.
    type_plain_text(d, path);
    // The first Return may only close the location field's completion list.
    if (dialog_shown) *dialog_shown = dialog;
    auto answered = [&] {
        const std::set<Window> shown = mapped_top_levels(d);
        if (asked)
            for (Window w : shown)
                if (!before.count(w) && w != *dialog) *asked = w;
        return shown.count(*dialog) == 0 || (asked && asked->has_value());
    };
    for (int tries = 0; tries < 3; ++tries) {
        tap_key(d, "Return");
        if (wait_until(answered, std::chrono::seconds(5))) return {};
    }
    return "the file dialog stayed open";
}

// Chooses File > Import Settings... and opens `path` through the file dialog.
inline std::string import_through_menu(Display* d, Window frame, const std::string& path) {
    return file_dialog_through_menu(d, frame, 2, path);
}

}  // namespace gui_test
