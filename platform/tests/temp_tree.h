// Test fixture helpers: a private temporary folder tree, and scoped changes of environment variables and of
// the current directory that are undone when the test ends.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace test_support {

class temp_tree {
  public:
    temp_tree() {
        std::string templ = (std::filesystem::temp_directory_path() / "mv_test_XXXXXX").string();
        root_ = ::mkdtemp(templ.data());
    }
    ~temp_tree() {
        std::error_code ec;
        // Folders made unwritable by a test must become writable again before they can be removed.
        for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
            if (e.is_directory(ec)) ::chmod(e.path().c_str(), 0700);
        std::filesystem::remove_all(root_, ec);
    }
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    std::string path(const std::string& rel = "") const { return rel.empty() ? root_ : root_ + "/" + rel; }
    std::string make_folder(const std::string& rel) const {
        std::filesystem::create_directories(path(rel));
        return path(rel);
    }
    std::string make_file(const std::string& rel, const std::string& text = "x") const {
        std::ofstream(path(rel)) << text;
        return path(rel);
    }

  private:
    std::string root_;
};

class scoped_env {
  public:
    ~scoped_env() {
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class scoped_cwd {
  public:
    explicit scoped_cwd(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~scoped_cwd() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

inline unsigned mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// How many of this process's open file descriptors refer to the file (a database the test made, say).
inline int open_handles_to(const std::string& path) {
    std::error_code ec;
    const auto target = std::filesystem::weakly_canonical(path, ec);
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        if (std::filesystem::read_symlink(fd.path(), link_ec) == target) ++count;
    }
    return count;
}

// Runs fn in a child process once enter (run in the child first) succeeded, and returns what fn returned, or
// what went wrong. Whatever enter changes (the user, the mounts, the limits) ends with the child.
inline std::string run_in_child(const std::function<std::string()>& enter,
                                const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string out = enter();
        if (out.empty()) out = fn();
        const ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

// For run_in_child's enter: a file system of its own at the folder, `size` large (as tmpfs takes it, "256k"),
// in the child's own mount namespace. What it returns starts with "skip:" where the machine allows neither.
inline std::string mount_small_file_system(const std::string& folder, const std::string& size) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "skip: no private mount namespace here";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0)
        return "skip: no tmpfs mount here";
    return {};
}

// Runs fn where permission bits bind, and returns what it returned. For an ordinary user that is here; the
// super-user writes through any mode bits, so as root fn runs in a child process that has handed the tree
// to an unprivileged account and given root up.
inline std::string run_unprivileged(const std::string& tree, const std::function<std::string()>& fn) {
    if (::geteuid() != 0) return fn();
    constexpr uid_t nobody = 65534;
    if (::chown(tree.c_str(), nobody, nobody) != 0) return "chown failed";
    for (auto& e : std::filesystem::recursive_directory_iterator(tree))
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return "chown failed";
    return run_in_child(
        [] { return ::setgid(nobody) == 0 && ::setuid(nobody) == 0 ? std::string() : "setuid failed"; }, fn);
}

}  // namespace test_support
