/*
 * Tests the operating-system hooks. Key state comes from an installable reader, and cursor kinds
 * go to an installable hook. URLs are validated and opened through xdg-open by a replaceable
 * process spawner, which a kiosk hook can block. The file also checks the system-info queries and
 * spawn_detached with its exit-status callback. A page that cannot be shown is reported either to
 * the caller's callback or to an installed hook. Each test clears the hooks it sets, so later
 * tests start from none.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/browser.h"
#include "platform/os/cursor.h"
#include "platform/os/keys.h"
#include "platform/os/system_info.h"

namespace {

TEST(key_state, no_reader_means_no_key_held) {
    // With no reader installed, key_is_down answers false for every key.
    set_key_state_reader(nullptr);
    EXPECT_FALSE(key_is_down(virtual_key_c));
}

TEST(key_state, reader_answers_per_key) {
    // The reader decides per key code; it is cleared at the end so no other test sees it.
    set_key_state_reader([](int vk) { return vk == virtual_key_c || vk == virtual_key_w; });
    EXPECT_TRUE(key_is_down(virtual_key_c));
    EXPECT_TRUE(key_is_down(virtual_key_w));
    EXPECT_FALSE(key_is_down(virtual_key_a));
    EXPECT_FALSE(key_is_down(virtual_key_d));
    set_key_state_reader(nullptr);
}

TEST(cursor, only_kinds_one_to_eight_reach_the_toolkit) {
    std::vector<int> shown;
    set_cursor_hook([&](cursor_kind kind) { shown.push_back(static_cast<int>(kind)); });
    // 0, 9 and -1 lie outside 1 to 8 and never reach the hook, so only five kinds are recorded.
    for (int kind : {0, 1, 2, 6, 7, 8, 9, -1})
        set_cursor_kind(static_cast<cursor_kind>(kind));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 6, 7, 8}));
    set_cursor_hook(nullptr);
    set_cursor_kind(cursor_kind::rotate);  // no hook: nothing happens
    EXPECT_EQ(shown.size(), 5u);
}

class open_url_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixture records each argv instead of starting a program and reports success, so
        // tests see exactly what would be run. It also clears the kiosk hook so URLs are not
        // blocked.
        set_process_spawner([this](const std::vector<std::string>& argv) {
            spawned_.push_back(argv);
            return true;
        });
        set_kiosk_mode_hook(nullptr);
    }
    void TearDown() override {
        set_process_spawner(nullptr);
        set_kiosk_mode_hook(nullptr);
    }
    std::vector<std::vector<std::string>> spawned_;
};

TEST_F(open_url_test, safe_urls_go_to_xdg_open_as_one_argument) {
    // The scheme's case is ignored, and quotes, spaces, shell marks and non-ASCII bytes all pass
    // through unchanged.
    const std::string urls[] = {
        "http://example.org/",
        "HTTPS://example.org/cam?id=1&x=\"quoted\"",
        "http://example.org/a b;$(reboot)`id`|cat",     // only text for xdg-open, never seen by a shell
        "http://example.org/caf\xc3\xa9/\xe2\x82\xac",  // UTF-8 whose continuation bytes lie in 80-9F
        "http://example.org/caf\xe9",                   // Latin-1 text above the C1 range
    };
    for (const auto& url : urls)
        open_url(url);
    ASSERT_EQ(spawned_.size(), std::size(urls));
    for (size_t i = 0; i < std::size(urls); ++i)
        EXPECT_EQ(spawned_[i], (std::vector<std::string>{"xdg-open", urls[i]}));
}

TEST_F(open_url_test, refused_urls_start_nothing) {
    // Refused: an empty URL; schemes other than http and https; a leading dash; a missing slash or
    // host; control bytes, including C1 controls in UTF-8 or as single bytes.
    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.org/",
        "-http://example.org",
        "/usr/bin/xterm",
        "http:/example.org",
        "http://",
        "https:///path",
        "http://example.org/\nsecond",
        "http://example.org/\x1b[31m",
        "http://example.org/\x7f",
        "http://example.org/\xc2\x85next",  // NEL (U+0085) in UTF-8
        "http://example.org/\xc2\x9b"
        "31m",  // CSI (U+009B)
        "http://example.org/\xc2\x80",
        "http://example.org/\x9b"
        "31m",  // a lone C1 byte, read as Latin-1
        "http://example.org/\x85",
        "mailto:someone@example.org",
    };
    for (const char* url : refused) {
        // A refused URL fails is_openable_url and also makes open_url start nothing.
        EXPECT_FALSE(is_openable_url(url)) << url;
        open_url(url);
    }
    EXPECT_TRUE(spawned_.empty());
}

TEST_F(open_url_test, kiosk_mode_opens_nothing) {
    bool kiosk = true;
    // The hook is asked at each call: while it returns true nothing is spawned, and after it turns
    // false the next call goes through.
    set_kiosk_mode_hook([&] { return kiosk; });
    open_url("http://example.org/");
    EXPECT_TRUE(spawned_.empty());
    kiosk = false;
    open_url("http://example.org/");
    EXPECT_EQ(spawned_.size(), 1u);
}

TEST(system_info, names_and_ids) {
    EXPECT_EQ(os_name(), "unknown");
    EXPECT_NE(current_thread_id(), 0u);
}

}  // namespace

namespace {

TEST(spawn_detached, starts_programs_from_the_path_and_reports_failures) {
    // These run real processes through spawn_detached, with no spawner hook. A start that succeeds
    // returns true, while an unknown program, an empty argv and an empty program name return
    // false.
    EXPECT_TRUE(spawn_detached({"true"}));
    EXPECT_TRUE(spawn_detached({"true", "a b; rm -rf /", "$(id)"}));  // arguments are never interpreted
    EXPECT_FALSE(spawn_detached({"mirovanta-no-such-program"}));
    EXPECT_FALSE(spawn_detached({}));
    EXPECT_FALSE(spawn_detached({""}));
}

// Polls until the flag is set, for at most a minute.
bool wait_for(const std::atomic<bool>& flag) {
    // The steady clock keeps wall-clock changes from moving the deadline; the final value of the
    // flag is returned, so a timeout reads as false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

TEST(spawn_detached, tells_the_exit_status_of_the_program) {
    // true exits with 0 and false with 1; the callback may run on another thread, hence the
    // atomics, and -2 marks a callback that never ran.
    for (const auto& [program, status] : {std::pair{"true", 0}, std::pair{"false", 1}}) {
        SCOPED_TRACE(program);
        std::atomic<bool> ended{false};
        std::atomic<int> seen{-2};
        ASSERT_TRUE(spawn_detached({program}, [&](int s) {
            seen = s;
            ended = true;
        }));
        ASSERT_TRUE(wait_for(ended));
        EXPECT_EQ(seen, status);
    }
}

// The page could not be shown: no opener to start, or the opener found nothing to open it with (its exit
// codes 3 and 4). An opener that succeeded, or one that is still showing the page, reports nothing.
TEST(open_url, reports_when_no_program_could_show_the_page) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mv-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Writes a fake xdg-open shell script that exits with the given code, executable only by its
    // owner.
    const auto opener_exiting = [&](int code) {
        const std::filesystem::path script = folder / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nexit " << code << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    };
    ::setenv("PATH", folder.c_str(), 1);
    for (int code : {3, 4}) {
        SCOPED_TRACE(code);
        opener_exiting(code);
        std::atomic<bool> told{false};
        open_url("http://127.0.0.1/manual", [&] { told = true; });
        // The report comes after the opener exits, on another thread, so the test polls for it.
        EXPECT_TRUE(wait_for(told));
    }
    // With no opener on PATH, the spawn fails at once and the callback runs before open_url
    // returns, so the test checks it without waiting.
    std::filesystem::remove(folder / "xdg-open");
    std::atomic<bool> told{false};
    open_url("http://127.0.0.1/manual", [&] { told = true; });
    EXPECT_TRUE(told) << "with no opener at all the page is reported at once";
    ::setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::remove_all(folder);

    // A spawner hook that reports success yields no report; one that reports failure yields one at
    // once.
    set_process_spawner([](const std::vector<std::string>&) { return true; });
    bool reported = false;
    open_url("http://127.0.0.1/manual", [&] { reported = true; });
    EXPECT_FALSE(reported);
    set_process_spawner([](const std::vector<std::string>&) { return false; });
    open_url("http://127.0.0.1/manual", [&] { reported = true; });
    EXPECT_TRUE(reported);
    set_process_spawner(nullptr);
}

// Every page opened without a callback of its own is told through the installed hook, once, with its URL,
// when no browser could be started; a page kept shut (kiosk mode, a refused URL) or shown tells nothing.
TEST(open_url, a_page_no_browser_could_show_reaches_the_installed_hook) {
    const std::string page = "http://127.0.0.1/quakes/q1.html";
    struct row {
        const char* what;
        std::string url;
        bool kiosk;
        bool browser_starts;
        bool told;
    } rows[] = {{"no browser", page, false, false, true},
                {"the browser started", page, false, true, false},
                {"kiosk mode", page, true, false, false},
                {"a refused URL", "file:///etc/passwd", false, false, false},
                {"no URL", "", false, false, false}};
    // Only the row where spawning fails reports the URL. Kiosk mode, a refused URL and an empty
    // URL report nothing, even though their spawner would fail.
    std::vector<std::string> told;
    set_page_not_opened_hook([&](const std::string& url) { told.push_back(url); });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        told.clear();
        // Both hooks capture the row by reference and are installed again for each row.
        set_kiosk_mode_hook([&] { return r.kiosk; });
        set_process_spawner([&](const std::vector<std::string>&) { return r.browser_starts; });
        open_url(r.url);
        EXPECT_EQ(told, r.told ? std::vector<std::string>{r.url} : std::vector<std::string>{});
    }
    set_kiosk_mode_hook(nullptr);
    // A caller with its own callback is told there, not through the hook.
    told.clear();
    bool called = false;
    // The last row's spawner, which fails, is still installed, so the caller's callback fires
    // while the hook stays silent.
    open_url(page, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(told, std::vector<std::string>{});
    set_page_not_opened_hook(nullptr);
    open_url(page);
    EXPECT_EQ(told, std::vector<std::string>{}) << "an empty hook tells nothing";
    set_process_spawner(nullptr);
}

// The opener gives up after it started (no browser to hand the page to): the hook runs on the thread that
// reaps it, with the URL.
TEST(open_url, the_hook_hears_of_an_opener_that_gave_up_from_the_reaping_thread) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mv-opener-hook-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", folder.c_str(), 1);
    // The hook runs on the reaping thread, so the URL is written under the mutex and read under it
    // at the end.
    std::mutex told_mutex;
    std::string told_url;
    std::atomic<bool> told{false};
    set_page_not_opened_hook([&](const std::string& url) {
        std::lock_guard lock(told_mutex);
        told_url = url;
        told = true;
    });
    open_url("http://127.0.0.1/storms/s1.html");
    EXPECT_TRUE(wait_for(told));
    // The hook is cleared before PATH is restored and the folder removed.
    set_page_not_opened_hook(nullptr);
    ::setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::remove_all(folder);
    std::lock_guard lock(told_mutex);
    EXPECT_EQ(told_url, "http://127.0.0.1/storms/s1.html");
}

}  // namespace
