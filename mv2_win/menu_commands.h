// What the menu bar's commands do: the animation spans and the map style, the settings export and import,
// the screen capture, the update check, the hidden kiosk and reset commands, the dialogs and the tool
// windows. Every path to a command (menu item, accelerator, anything else) runs through run_menu_command,
// which is where kiosk mode refuses what it locks.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store/user_settings.h"
#include "store/version.h"

// A file picker's question: saving or opening, with the name and extension it proposes, for the menu command
// that asks (which names the picker).
struct file_request {
    bool save = false;
    std::string default_name;
    std::string default_extension;
    int command = 0;
    // Why a chosen name cannot be written, or empty when it can: the picker tells it and stays open, before
    // it asks about replacing a file of that name.
    std::function<std::string(const std::string& path)> refusal;
};

// What the Preferences dialog hands back after OK.
struct preferences_choice {
    std::string language;
    std::string email;
};

enum class tool_window { daylight_animation, favorites, city_list, webcam_list };

// Everything the commands reach outside their own decisions. The defaults are the real windows and the
// engine; tests replace single members and put the defaults back with reset_command_services.
struct command_services {
    // The chosen path, or nothing when the picker was cancelled.
    std::function<std::optional<std::string>(const file_request&)> pick_file;
    std::function<void(const std::string& text)> notice;
    // True for the first button.
    std::function<bool(const std::string& text, const std::string& ok_key, const std::string& cancel_key)>
        question;
    std::function<void()> about;
    // Runs the Preferences dialog for the current language and the installed ones; nothing after Cancel.
    std::function<std::optional<preferences_choice>()> preferences;
    std::function<void(tool_window)> open_window;
    // Asks the view to write its next frame to the file; false when there is no view to ask.
    std::function<bool(const std::string& path, std::function<void(bool written, int error)> done)> capture;
    std::function<void(int flags)> reset_database;
    // The main window gives its menus the texts of the current language.
    std::function<void()> rename_menus;
    std::function<void()> exit_application;
    std::function<void(bool hold_legend)> load_clouds;
    std::function<void(bool hold_legend)> load_sst;
    std::function<void(int style)> set_map_style;
    std::function<void()> unload_webcams;
    // Opens the page in the browser.
    std::function<void(const std::string& url)> open_url;
    // Undo, Cut, Copy or Paste in the control with the keyboard focus, when it can.
    std::function<void(int command)> edit_focused;
    // The newest program version the server named.
    std::function<version()> latest_version;
};

command_services& menu_services();
void reset_command_services();

// Tells the user and the log that no web browser could be started to show the page, on the UI thread
// whichever thread learnt it. The shell installs it for every page the program opens.
void tell_page_not_opened(const std::string& url);

// True when kiosk mode locks the command: export (unless it is the Ctrl variant, which toggles kiosk
// mode), import, capture, preferences, exit, the database reset and the location, webcam and favourites
// lists.
bool kiosk_refuses(int command, bool kiosk, bool ctrl_variant);

// Runs the command as the menu item or accelerator asked for it; ctrl_variant: Ctrl was held when a menu of
// the bar last opened, which runs the commands' Ctrl variants. A command that fails (out of memory included)
// is reported to the user and in the log; the program goes on.
void run_menu_command(int command, bool ctrl_variant = false);

// The path with the extension added when its file name has none.
std::string with_default_extension(const std::string& path, const std::string& extension);
// The file an open dialog's choice names: the path as chosen when a file is there, else the path with the
// extension added when its file name has none.
std::string opened_file_path(const std::string& path, const std::string& extension);

// Writes the user settings to the file: into a new file beside it first, which replaces the old file only
// when every byte reached the disk. An empty text means success; otherwise the reason.
std::string export_settings_file(const std::string& path);
// Reads the user settings from the file and stores them in one transaction, both away from the UI thread,
// which keeps turning its loop; an empty text means success. A file that cannot be read, is cut short or is
// refused by the import changes nothing, and the text names the cause.
std::string import_settings_file(const std::string& path);
// What the user is told when the import of the file failed as `file` says; empty when it did not fail.
std::string import_failure_text(const std::string& path, const user_settings_file& file);
