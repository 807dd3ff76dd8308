/*
 * Makes anonymous temporary download files: a file with a unique name under the user's cache
 * folder is opened for reading and writing, and its name is removed at once. The stream buffer
 * records the first errno of a failed write, so that rewind and out_of_room can tell a full disk
 * from other failures.
 */
#include "store/spool_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "foundation/db/no_room.h"
#include "platform/os/folders.h"

std::string spool_folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME is used only when it holds an absolute path; otherwise the folder is
    // ~/.cache.
    std::string base = cache && cache[0] == '/' ? cache : os::join_path(os::home_folder(), ".cache");
    return os::join_path(base, "Mirovanta");
}

spool_file::spool_file() {
    const std::string folder = spool_folder();
    if (!os::make_folders(folder)) throw std::runtime_error("can't make the download folder " + folder);
    std::string path = os::join_path(folder, "download-XXXXXX");
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file, so two downloads
    // never share a file.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("can't make a download file in " + folder + ": " + std::strerror(errno));
    // The name is unlinked after the stream opens it, so the data lives only as long as the stream
    // stays open; mkstemp's descriptor is then closed.
    buffer_.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ::unlink(path.c_str());
    ::close(fd);
    if (!buffer_.is_open()) throw std::runtime_error("can't open the download file in " + folder);
}

// Flushes pending bytes first, so that a late write error shows in the stream state, then clears
// the state and seeks to 0 for reading; the result is false if either the writing or the seek
// failed.
bool spool_file::rewind() {
    file_.flush();
    const bool written = static_cast<bool>(file_);
    if (!written) tell_if_out_of_room();
    file_.clear();
    file_.seekg(0);
    return written && static_cast<bool>(file_);
}

bool spool_file::out_of_room() const {
    const int e = buffer_.write_error();
    return e == ENOSPC || e == EFBIG || e == EDQUOT;
}

void spool_file::tell_if_out_of_room() const {
    if (out_of_room()) db::note_no_room(os::join_path(spool_folder(), "download"));
}

void spool_file::recording_buffer::keep_error() {
    // Keeps only the first error; when errno is 0 the failure is recorded as EIO.
    if (write_error_ == 0) write_error_ = errno ? errno : EIO;
}

spool_file::recording_buffer::int_type spool_file::recording_buffer::overflow(int_type c) {
    // errno is zeroed before each call so that a stale value from earlier work is not recorded.
    errno = 0;
    const int_type r = std::filebuf::overflow(c);
    if (traits_type::eq_int_type(r, traits_type::eof()) && !traits_type::eq_int_type(c, traits_type::eof()))
        keep_error();
    return r;
}

std::streamsize spool_file::recording_buffer::xsputn(const char* s, std::streamsize n) {
    errno = 0;
    const std::streamsize r = std::filebuf::xsputn(s, n);
    if (r < n) keep_error();
    return r;
}

int spool_file::recording_buffer::sync() {
    errno = 0;
    const int r = std::filebuf::sync();
    if (r != 0) keep_error();
    return r;
}
