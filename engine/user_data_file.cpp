// Keeping the user's own rows in a file while their database is replaced, and bringing them back.
#include "engine/user_data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "foundation/db/database.h"
#include "foundation/log.h"
#include "store/user_settings.h"

// Takes the folder of the database's own path and adds a fixed file name, so the waiting rows lie
// beside the database they are meant to go back into.
std::string reset_user_data_path() {
    const std::filesystem::path database(db::database_path());
    return (database.parent_path() / "reset_user_data.xml").string();
}

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// write may take fewer bytes than asked, so the loop resumes at the first unwritten byte and
// retries a call cut short by a signal (EINTR). The fsync puts the bytes on the disk before
// save_file_durably renames the file into place.
std::error_code write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? std::error_code() : last_error();
}

}  // namespace

// The text goes into path + ".new", which is renamed over path only when the write, the fsync and
// the close all succeeded. On any failure the temporary file is unlinked and the old file stays as
// it was. The folder is synced last so that the rename itself is kept.
std::error_code save_file_durably(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return last_error();
    std::error_code error = write_all(fd, text);
    // A close error is taken only when nothing failed before it, so the first failure is the one
    // reported.
    if (::close(fd) != 0 && !error) error = last_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    sync_folder(std::filesystem::path(path).parent_path().string());
    return {};
}

bool save_whole_file(const std::string& path, const std::string& text) {
    return !save_file_durably(path, text);
}

void sync_folder(const std::string& folder) {
    // A path with no folder part gives an empty parent, which means the current directory. A
    // folder that cannot be opened is skipped without an error.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool store_waiting_user_data(db::connection& conn) {
    const std::string path = reset_user_data_path();
    std::ifstream in(path, std::ios::binary);
    // No file means nothing waited: false, and import_waiting_user_data does no refresh.
    if (!in) return false;
    user_settings_file file = read_user_settings(in);
    in.close();
    // The file is removed only after a complete import. Otherwise it stays for the next start, yet
    // true is still returned so the settings are refreshed.
    if (store_user_settings(conn, file) == settings_import_failure::none) {
        log_line("user data kept while the database was replaced imported");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return true;
}

void import_waiting_user_data() {
    if (store_waiting_user_data(db::get_connection())) refresh_after_user_settings_import();
}
