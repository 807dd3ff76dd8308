#include "platform/os/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex browser_mutex_;
process_spawner spawner_;
std::function<bool()> kiosk_hook_;
std::function<void(const std::string&)> not_opened_hook_;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == std::tolower(static_cast<unsigned char>(t)); });
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    return length;
}

// C0 controls, DEL and the C1 controls U+0080-U+009F: as UTF-8 (C2 80 to C2 9F), and as single bytes that
// are not part of a UTF-8 sequence, since a program reading the text as Latin-1 would take them as C1.
bool has_control_character(std::string_view url) {
    for (std::size_t i = 0; i < url.size();) {
        const auto u = static_cast<unsigned char>(url[i]);
        if (u < 0x20 || u == 0x7F) return true;
        if (u < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(url, i);
        if (length == 0) {
            if (u <= 0x9F) return true;
            ++i;
            continue;
        }
        if (u == 0xC2 && static_cast<unsigned char>(url[i + 1]) <= 0x9F) return true;
        i += length;
    }
    return false;
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& args, std::function<void(int status)> ended) {
    if (args.empty() || args[0].empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reap the child when it ends so no zombie stays behind; the caller does not wait for the browser.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        if (ended) ended(exited ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

void set_process_spawner(process_spawner spawner) {
    std::lock_guard lock(browser_mutex_);
    spawner_ = std::move(spawner);
}

void set_kiosk_mode_hook(std::function<bool()> hook) {
    std::lock_guard lock(browser_mutex_);
    kiosk_hook_ = std::move(hook);
}

void set_page_not_opened_hook(std::function<void(const std::string& url)> hook) {
    std::lock_guard lock(browser_mutex_);
    not_opened_hook_ = std::move(hook);
}

bool is_openable_url(std::string_view url) {
    size_t scheme = starts_with_nocase(url, "http://") ? 7 : starts_with_nocase(url, "https://") ? 8 : 0;
    if (scheme == 0) return false;
    if (url.size() == scheme || url[scheme] == '/' || url[scheme] == '?' || url[scheme] == '#') return false;
    return !has_control_character(url);
}

void open_url(const std::string& url) {
    // The hook in force when the opener gives up, which may be long after the call, on the reaping thread.
    open_url(url, [url] {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(browser_mutex_);
            hook = not_opened_hook_;
        }
        if (hook) hook(url);
    });
}

void open_url(const std::string& url, std::function<void()> not_opened) {
    process_spawner spawner;
    std::function<bool()> kiosk;
    {
        std::lock_guard lock(browser_mutex_);
        spawner = spawner_;
        kiosk = kiosk_hook_;
    }
    if ((kiosk && kiosk()) || url.empty() || !is_openable_url(url)) return;
    std::vector<std::string> argv{"xdg-open", url};
    if (spawner) {
        if (!spawner(argv) && not_opened) not_opened();
        return;
    }
    // The opener's own codes for "no program to open it with" (3) and "opening failed" (4).
    auto ended = [not_opened](int status) {
        if ((status == 3 || status == 4) && not_opened) not_opened();
    };
    if (!spawn_detached(argv, ended) && not_opened) not_opened();
}
