// Where the user's files live on this desktop: XDG base directories, the desktop folder and the current
// directory, the stand-ins for the shell folders the application asks for.
#pragma once

#include <optional>
#include <string>

namespace os {

// The user's home folder ($HOME, else the password database); empty when neither gives one.
std::string home_folder();

// A machine-wide application-data folder writable by this user does not exist on Linux, so there is none.
std::optional<std::string> common_data_folder();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; created (mode 0700) when missing.
// Empty when it can neither be found nor made.
std::optional<std::string> user_data_folder();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; not created here.
std::optional<std::string> config_folder();

// XDG_DESKTOP_DIR (environment, then user-dirs.dirs), else ~/Desktop when it exists, else the home folder.
std::string desktop_folder();

// The process's current directory ("." when it cannot be read).
std::string current_folder();

// a + "/" + b, without doubling a separator that a already ends with.
std::string join_path(const std::string& a, const std::string& b);

// Creates every missing folder of the path with mode 0700; true when the folder exists afterwards.
bool make_folders(const std::string& path);

}  // namespace os
