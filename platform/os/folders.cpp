/*
 * Finds the user's folders on a Linux desktop from the XDG variables, the user-dirs file, $HOME
 * and the password database. home_folder is the base of every fallback, config_folder leads to the
 * user-dirs lookup behind desktop_folder, and make_folders creates the data folder on request.
 * Nothing is cached, so each call reads the environment and file system again.
 */
#include "platform/os/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace os {
namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG variables that hold relative paths are invalid and must be ignored.
std::optional<std::string> absolute_env(const char* name) {
    std::string v = env_text(name);
    if (v.empty() || v[0] != '/') return std::nullopt;
    return v;
}

// Reads XDG_DESKTOP_DIR="$HOME/Desktop" from user-dirs.dirs; only "$HOME/..." and absolute values count.
std::optional<std::string> desktop_from_user_dirs() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    std::ifstream in(join_path(*config, "user-dirs.dirs"));
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        // Only a line that starts exactly with the key counts. The first such line decides, even
        // when its value is then rejected.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // Quotes are stripped only when both ends have one. A lone opening quote stays, so the
        // value is relative and is refused below.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            std::string home = home_folder();
            if (home.empty()) return std::nullopt;
            // With HOME=/home/u, $HOME/Desktop becomes /home/u/Desktop.
            value = home + value.substr(5);
        }
        if (value.empty() || value[0] != '/') return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string home_folder() {
    std::string home = env_text("HOME");
    if (!home.empty()) return home;
    // pw_dir may be overwritten by the next lookup, so it is copied into the returned string here.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::optional<std::string> common_data_folder() {
    return std::nullopt;
}

std::optional<std::string> user_data_folder() {
    auto folder = absolute_env("XDG_DATA_HOME");
    if (!folder) {
        std::string home = home_folder();
        if (home.empty()) return std::nullopt;
        folder = join_path(home, ".local/share");
    }
    if (!make_folders(*folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> config_folder() {
    if (auto folder = absolute_env("XDG_CONFIG_HOME")) return folder;
    std::string home = home_folder();
    if (home.empty()) return std::nullopt;
    return join_path(home, ".config");
}

std::string desktop_folder() {
    // A folder named by the environment or by user-dirs is returned without checking that it
    // exists. Only ~/Desktop is checked.
    if (auto env = absolute_env("XDG_DESKTOP_DIR")) return *env;
    if (auto dirs = desktop_from_user_dirs()) return *dirs;
    std::string home = home_folder();
    std::string desktop = join_path(home, "Desktop");
    if (!home.empty() && is_folder(desktop)) return desktop;
    return home.empty() ? current_folder() : home;
}

std::string current_folder() {
    std::vector<char> buf(4096);
    // A path longer than 4096 bytes makes getcwd fail, and "." is returned.
    if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
    return buf.data();
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

bool make_folders(const std::string& path) {
    if (path.empty()) return false;
    if (is_folder(path)) return true;
    // Each prefix that ends before a '/' is made in turn, then the whole path. For /a/b that is
    // /a, then /a/b. Starting at 1 skips the empty prefix of an absolute path.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // EEXIST lets existing parents pass without changing their modes.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return is_folder(path);
}

}  // namespace os
