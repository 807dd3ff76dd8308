#include "foundation/utilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/registry.h"

namespace {

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool file_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool create_folder(const std::string& path) {
    return !path.empty() && ::mkdir(path.c_str(), 0700) == 0;
}

bool delete_file(const std::string& path) {
    ::unlink(path.c_str());
    return true;
}

std::string app_data_path(const std::string& folder_name, const std::string& file_name, bool create) {
    auto base = os::common_data_folder();
    if (!base) base = os::user_data_folder();
    std::string path = (base ? *base : os::current_folder()) + "/";
    if (!folder_name.empty()) {
        std::string folder = path + folder_name;
        // A plain file of that name is no folder to keep data in; treat it like a folder that cannot be made.
        if (is_folder(folder)) {
            path = folder + "/";
        } else if (create) {
            path = create_folder(folder) ? folder + "/" : os::current_folder() + "/";
        }
    }
    return path + file_name;
}

std::string user_data_path(const std::string& file_name) {
    auto base = os::user_data_folder();
    std::string path = (base ? *base : os::current_folder()) + "/Mirovanta";
    // "Already exists" counts as success only when a folder is there (made meanwhile by another process);
    // a plain file of that name cannot hold the user's data.
    bool ok = is_folder(path) || create_folder(path) || (errno == EEXIST && is_folder(path));
    if (!ok) path = os::current_folder();
    return path + "/" + file_name;
}

namespace {

// Linux has no installer that records the folder, so the program's own folder stands in.
std::string program_folder() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return os::current_folder();
    std::string exe(buf.data(), static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

std::string app_folder_file(const std::string& file_name) {
    registry_key key(registry_root::local_machine);
    std::string folder;
    if (key.open("Software\\CorvaneSoftware\\Mirovanta")) folder = key.read_string("app_path");
    key.close();
    if (folder.empty()) folder = program_folder();
    return os::join_path(folder, file_name);
}
