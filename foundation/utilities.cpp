#include "foundation/utilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/folders.h"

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
