#include "store/spool_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/os/folders.h"

std::string spool_folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base = cache && cache[0] == '/' ? cache : os::join_path(os::home_folder(), ".cache");
    return os::join_path(base, "Mirovanta");
}

spool_file::spool_file() {
    const std::string folder = spool_folder();
    if (!os::make_folders(folder)) throw std::runtime_error("can't make the download folder " + folder);
    std::string path = os::join_path(folder, "download-XXXXXX");
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("can't make a download file in " + folder + ": " + std::strerror(errno));
    file_.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ::unlink(path.c_str());
    ::close(fd);
    if (!file_.is_open()) throw std::runtime_error("can't open the download file in " + folder);
}

bool spool_file::rewind() {
    file_.flush();
    const bool written = static_cast<bool>(file_);
    file_.clear();
    file_.seekg(0);
    return written && static_cast<bool>(file_);
}
