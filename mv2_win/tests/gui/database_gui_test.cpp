// The real program and a database it can't use as it is: a damaged file is kept aside and the user told
// where, an unwritable file or folder ends the start with its path and cause, and a full disk is told to the
// user while the program goes on. No database is ever made in the folder the program was started from.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app_fixture.h"
#include "test_support/damaged_database.h"
#include "test_support/user_database.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* agreement_title = "Mirovanta License";
constexpr const char* main_title = "Mirovanta";

void write_bytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The first column of the query's first row, read without changing the file.
std::string query_text(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text = "(no answer)";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return text;
}

// Untitled top-level windows that a window manager would frame: the program's notices.
// The message boxes on screen: untitled windows other than the splash, which is untitled too.
std::vector<Window> notices(Display* d) {
    std::vector<Window> found;
    const std::optional<Window> splash = find_splash_window(d);
    for (Window w : find_windows(d, "")) {
        XWindowAttributes attrs;
        if (w != splash && XGetWindowAttributes(d, w, &attrs) && !attrs.override_redirect) found.push_back(w);
    }
    return found;
}

class database_gui_test : public app_fixture {
  protected:
    void SetUp() override {
        app_fixture::SetUp();
        fs::create_directories(working_dir_);
    }

    // Starts the program from its own working folder through the wrapper (the program's path is appended),
    // with C held so that it logs.
    std::unique_ptr<app_process> start(const std::vector<std::string>& wrapper) {
        std::vector<std::string> argv = wrapper;
        argv.push_back(MIROVANTA_EXECUTABLE);
        press_key(x_.display(), "c", true);
        auto app = app_process::other(x_, home_, argv, {}, working_dir_);
        const bool logged = wait_until([&] { return fs::exists(home_.log()) || !app->running(); });
        press_key(x_.display(), "c", false);
        EXPECT_TRUE(logged);
        return app;
    }

    bool database_in_working_dir() const { return fs::exists(working_dir_ + "/mirovanta2.db"); }

    std::vector<fs::path> kept_aside() const {
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(fs::path(home_.database()).parent_path()))
            if (e.path().filename().string().rfind("mirovanta2.db.damaged-", 0) == 0)
                kept.push_back(e.path());
        return kept;
    }

    bool waiting_notices_gone() const {
        return !fs::exists(fs::path(home_.database()).parent_path() / "database_notices.txt");
    }

    const std::string working_dir_ = home_.root() + "/started-here";
};

// Without every capability root writes only where the mode bits let it; an ordinary user already does.
std::vector<std::string> without_privileges() {
    if (geteuid() != 0) return {};
    return {"setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all", "--"};
}

TEST_F(database_gui_test, a_damaged_database_is_kept_aside_and_the_user_told_where) {
    std::string bytes(20000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
    write_bytes(home_.database(), bytes);
    auto app = start({});
    // The notice is written once the new database is made and the user's rows are read.
    ASSERT_TRUE(wait_until([&] {
        return log_has(home_, "damaged database kept as ") && log_has(home_, "\nis damaged");
    })) << app->output();
    const auto kept = kept_aside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0].string()), bytes);
    EXPECT_TRUE(log_has(home_, "The Mirovanta database\n" + home_.database() + "\nis damaged"));
    EXPECT_TRUE(log_has(home_, "kept as\n" + kept[0].string() + "\n"));
    // The notice comes before anything else: the agreement waits until it is closed.
    const auto box = wait_window(x_.display(), main_title);
    ASSERT_TRUE(box) << app->output();
    EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty());
    const auto shown = screen_with_dialog_drawn(x_.display(), *box);
    EXPECT_TRUE(shown) << "the notice never showed drawn";
    (shown ? *shown : grab_screen(x_.display())).save_png(shot_path("database_damaged_notice"));
    close_window(x_.display(), *box);
    ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
    tap_key(x_.display(), "Escape");
    EXPECT_EQ(app->wait_exit(), 1) << app->output();
    EXPECT_EQ(read_file(kept[0].string()), bytes);
    EXPECT_FALSE(database_in_working_dir());
}

// A screen saver has no one to tell: it keeps the damaged file and its journal aside as they were found and
// starts on a new database with the user's rows carried over, and the next interactive start tells the user
// where the damaged file is kept and which database took its place, once.
TEST_F(database_gui_test, a_damaged_database_met_by_the_screen_saver_is_told_at_the_next_start) {
    const std::string database = home_.database();
    const std::string before = home_.root() + "/before.db";
    test_support::make_user_database(before);
    // A process ended in the middle of a transaction, and a page of the city list went bad.
    test_support::crash_copy(before, {"update file_system set data = randomblob(1500)"}, database);
    test_support::garble_page(database, test_support::middle_leaf(before, "cities"));
    const std::string bytes = read_file(database);
    const std::string journal = read_file(database + "-journal");

    {
        auto saver = start_logging({"/s"});
        ASSERT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, 180s))
            << read_file(home_.log());
        EXPECT_TRUE(log_has(home_, "damaged database kept as ")) << read_file(home_.log());
        saver->signal(SIGTERM);
        EXPECT_EQ(saver->wait_exit(180s), 0) << saver->output();
    }
    std::vector<fs::path> kept = kept_aside();
    std::erase_if(kept, [](const fs::path& p) { return p.string().ends_with("-journal"); });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0].string()), bytes) << "the damaged file as it was found";
    EXPECT_EQ(read_file(kept[0].string() + "-journal"), journal) << "with its journal";
    EXPECT_FALSE(fs::exists(database + "-journal"));
    EXPECT_EQ(query_text(database, "select count(*) from favorites where name = 'Home'"), "1")
        << "the user's rows were carried into the new database";

    auto app = start({});
    const auto box = wait_window(x_.display(), main_title);
    ASSERT_TRUE(box) << app->output();
    EXPECT_TRUE(log_has(home_, "The Mirovanta database\n" + database + "\nis damaged"))
        << read_file(home_.log());
    EXPECT_TRUE(log_has(home_, "kept as\n" + kept[0].string() + "\n")) << read_file(home_.log());
    EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty()) << "the notice comes first";
    const auto shown = screen_with_dialog_drawn(x_.display(), *box);
    EXPECT_TRUE(shown) << "the notice never showed drawn";
    (shown ? *shown : grab_screen(x_.display()))
        .save_png(shot_path("database_damaged_by_screen_saver_notice"));
    close_window(x_.display(), *box);
    ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
    tap_key(x_.display(), "Escape");
    EXPECT_EQ(app->wait_exit(), 1) << app->output();
    EXPECT_TRUE(waiting_notices_gone()) << "told once";
}

TEST_F(database_gui_test, an_unwritable_database_ends_the_start_with_its_path_and_cause) {
    struct unwritable_case {
        const char* name;
        std::function<void()> setup;
        std::function<std::vector<std::string>()> wrapper;
        const char* cause;
    };
    const std::string folder = fs::path(home_.database()).parent_path().string();
    const std::vector<unwritable_case> cases = {
        {"read-only file", [&] { fs::permissions(home_.database(), fs::perms::owner_read); },
         without_privileges, "The file can't be written: Permission denied."},
        {"read-only folder", [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); },
         without_privileges, "Its folder can't be written: Permission denied."},
        {"read-only file system", [] {},
         [&] {
             // A read-only bind mount in a mount namespace of the program's own binds root as well.
             return std::vector<std::string>{
                 "unshare", "-m",  "sh", "-c", "mount --bind -o ro \"$1\" \"$1\" && shift && exec \"$@\"",
                 "sh",      folder};
         },
         "The file can't be written: Read-only file system."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "read-only file system" && geteuid() != 0) {
            std::cout << "skipped: a read-only mount needs root here\n";
            continue;
        }
        fs::remove_all(home_.data());
        fs::remove(home_.log());
        fs::create_directories(folder);
        ASSERT_TRUE(run_sql(home_.database(), "create table keep (v integer); insert into keep values (42)"));
        c.setup();
        auto app = start(c.wrapper());
        const auto box = wait_window(x_.display(), main_title);
        ASSERT_TRUE(box) << app->output();
        EXPECT_TRUE(
            log_has(home_, "Mirovanta can't write its database\n" + home_.database() + "\n" + c.cause))
            << read_file(home_.log());
        EXPECT_TRUE(find_windows(x_.display(), agreement_title).empty());
        const auto shown = screen_with_dialog_drawn(x_.display(), *box);
        EXPECT_TRUE(shown) << "the notice never showed drawn";
        (shown ? *shown : grab_screen(x_.display()))
            .save_png(shot_path(std::string("database_unwritable_") + c.name));
        close_window(x_.display(), *box);
        EXPECT_EQ(app->wait_exit(), 1) << app->output();
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(home_.database(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(query_text(home_.database(), "select v from keep"), "42");
        EXPECT_TRUE(kept_aside().empty());
        EXPECT_FALSE(database_in_working_dir());
    }
}

// A first start with too little room: the imports fail, the user is told which folder is full, and the
// program goes on and ends cleanly, never by a signal, leaving the database whole.
TEST_F(database_gui_test, a_full_disk_is_told_and_the_program_goes_on) {
    struct room_case {
        const char* name;
        std::vector<std::string> wrapper;
        std::vector<std::string> folders;  // the notice names one of them
        bool inspect_database;             // the file outlives the program
    };
    const std::string folder = fs::path(home_.database()).parent_path().string();
    const std::vector<room_case> cases = {
        // The limit holds for every file: the database or a download's file meets it first, whichever
        // grows faster.
        {"file-size limit",
         {"prlimit", "--fsize=1048576", "--"},
         {folder, home_.root() + "/cache/Mirovanta"},
         true},
        {"1 MiB file system",
         {"unshare", "-m", "sh", "-c",
          "mount -t tmpfs -o size=1M,mode=0700 none \"$1\" && shift && exec \"$@\"", "sh", home_.data()},
         {folder},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wrapper[0] == "unshare" && geteuid() != 0) {
            std::cout << "skipped: a private tmpfs mount needs root here\n";
            continue;
        }
        fs::remove_all(home_.data());
        fs::create_directories(home_.data());
        fs::remove(home_.log());
        auto app = start(c.wrapper);
        ASSERT_TRUE(wait_window(x_.display(), agreement_title)) << app->output();
        tap_key(x_.display(), "Return");
        ASSERT_TRUE(wait_until(
            [&] {
                return std::any_of(c.folders.begin(), c.folders.end(), [&](const std::string& f) {
                    return log_has(home_, "There is no room left in\n" + f + "\n");
                });
            },
            180s))
            << read_file(home_.log());
        // The notice comes while the start-up still runs behind its splash, or once the globe is up,
        // whichever write meets the full disk first; the start-up goes on once it is read.
        std::vector<Window> shown;
        ASSERT_TRUE(wait_until([&] { return !(shown = notices(x_.display())).empty(); }, 120s))
            << "the full disk is not shown to the user";
        const auto drawn = screen_with_dialog_drawn(x_.display(), shown.front());
        EXPECT_TRUE(drawn) << "the notice never showed drawn";
        (drawn ? *drawn : grab_screen(x_.display()))
            .save_png(shot_path(std::string("database_no_room_") + c.name));
        // The earth data could not be stored either: the start went on without it, and says so in a notice of
        // its own. Each notice is closed as it shows, until the globe is up and none is left.
        std::set<Window> closed;  // every notice seen
        // The splash window carries the title too: the main window is the one that drew the first frame.
        ASSERT_TRUE(wait_until(
            [&] {
                // One notice may come up over another, which then ignores its close until it is in front
                // again.
                for (Window w : notices(x_.display())) {
                    closed.insert(w);
                    close_window(x_.display(), w);
                }
                return log_has(home_, "first frame") && closed.size() >= 2 && notices(x_.display()).empty();
            },
            180s))
            << read_file(home_.log());
        EXPECT_TRUE(log_has(home_, "start-up goes on without the earth data")) << read_file(home_.log());
        const auto frame = wait_window(x_.display(), main_title);
        ASSERT_TRUE(frame) << app->output();
        // Told once, however many writes failed.
        EXPECT_EQ(occurrences(read_file(home_.log()), "There is no room left in"), 1u);
        EXPECT_TRUE(notices(x_.display()).empty()) << "the full disk is told once";
        EXPECT_TRUE(app->running()) << "the program goes on";
        close_window(x_.display(), *frame);
        EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
        if (c.inspect_database) {
            EXPECT_EQ(query_text(home_.database(), "pragma integrity_check"), "ok");
        }
        EXPECT_FALSE(database_in_working_dir());
    }
}

}  // namespace
