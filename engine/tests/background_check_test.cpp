// The database file that the start can't check within its bound: the start stays bounded (a journal or a
// write-ahead log beside a large file is not copied past it, another instance's lock is no damage), the
// whole file is checked after the start without holding up any writer, and damage found there is told and
// sets the file aside, with the user's rows carried, at the next start.
#include "engine/background_check.h"

#include <gtest/gtest.h>

#include <boost/format.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/database_check.h"
#include "engine/database_location.h"
#include "engine/tests/hooks_kept.h"
#include "engine/user_data_file.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "platform/tests/temp_tree.h"
#include "platform/ui_loop/headless_loop.h"
#include "test_support/damaged_database.h"
#include "test_support/user_database.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::file_bytes;

class full_check_test : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", tree_.path("data"));
        env_.set("HOME", tree_.path("home"));
        fs::create_directories(folder());
        logging_enabled = true;
        log_open(tree_.path("log.txt"));
    }
    void TearDown() override {
        stop_full_check();
        set_start_check_budget(std::chrono::milliseconds(database_check_budget_ms));
        log_close();
        logging_enabled = false;
        db::close_all_connections();
        db::set_database_path(previous_);
    }
    std::string folder() const { return tree_.path("data/Mirovanta"); }
    std::string path() const { return folder() + "/mirovanta2.db"; }
    std::string log() const { return file_bytes(tree_.path("log.txt")); }
    bool logged(const std::string& line) const { return log().find(line + "\n") != std::string::npos; }
    std::vector<fs::path> kept_aside() const {
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().filename().string().starts_with("mirovanta2.db.damaged-")) kept.push_back(e.path());
        return kept;
    }
    // The user's database with a page in the middle of its cities garbled, where the start's few writes
    // never reach.
    void make_damaged_user_database() {
        test_support::make_user_database(path());
        test_support::garble_page(path(), test_support::middle_leaf(path(), "cities"));
    }

    const std::string previous_ = db::database_path();
    test_support::temp_tree tree_;
    test_support::scoped_env env_;
};

TEST_F(full_check_test,
       damage_too_deep_for_the_start_is_found_after_it_told_and_set_aside_at_the_next_start) {
    hooks_kept hooks;
    engine_start_mode = 0;
    headless_loop loop;
    ui_loop* const previous_loop = current_ui_loop();
    set_current_ui_loop(&loop);
    std::vector<std::string> told;
    test_engine_services().message_dialog = [&](const std::string& text, int) { told.push_back(text); };
    make_damaged_user_database();
    set_start_check_budget(0ms);

    const located_database first = locate_database();
    ASSERT_TRUE(first) << first.database_problem;
    EXPECT_EQ(first.database_notice, "") << "the start could not tell";
    EXPECT_TRUE(kept_aside().empty());
    EXPECT_FALSE(recorded_damage(path()));

    start_due_full_check();
    ASSERT_TRUE(wait_for_full_check(120s));
    EXPECT_NE(log().find("full check of the database: damaged: "), std::string::npos) << log();
    EXPECT_TRUE(recorded_damage(path()));
    while (loop.run_once()) {
    }
    set_current_ui_loop(previous_loop);
    EXPECT_EQ(told, std::vector<std::string>{(boost::format(damage_found_notice) % path()).str()});

    db::close_all_connections();
    const std::string bytes = file_bytes(path());
    const located_database second = locate_database();
    ASSERT_TRUE(second) << second.database_problem;
    const auto kept = kept_aside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(file_bytes(kept[0].string()), bytes) << "kept as it was found";
    EXPECT_EQ(second.database_notice,
              (boost::format(damaged_database_notice) % path() % kept[0].string()).str() +
                  user_rows_all_carried);
    init_database(0);
    import_waiting_user_data();
    EXPECT_EQ(test_support::user_rows_in(db::get_connection()), test_support::user_row_count);
    EXPECT_FALSE(recorded_damage(path())) << "the record names the kept file, not the new one";
    EXPECT_FALSE(fs::exists(path() + ".damage-found"));
}

// The whole file is checked to its verdict; a file that commits keep changing is never called damaged.
TEST_F(full_check_test, the_full_check_gives_its_verdict_without_holding_up_writers) {
    make_damaged_user_database();
    const std::string sound = tree_.path("sound.db");
    test_support::make_user_database(sound);
    const full_check_result damaged = run_full_check(path(), {});
    EXPECT_EQ(damaged.verdict, db::integrity::damaged) << damaged.detail;
    EXPECT_EQ(damaged.passes, 1);

    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::string locked_out;
    std::thread writer([&] {
        try {
            db::connection c(sound);
            // No commit waits for a reader: the check holds no lock.
            c.exec("pragma busy_timeout = 0");
            for (int n = 0; !done; ++n) {
                c.exec("insert into file_system (id, mod_time, data) values ('busy_" + std::to_string(n) +
                       "', 2460000.5, randomblob(1500))");
                ++commits;
            }
        } catch (const db::db_error& e) {
            locked_out = e.what();
            done = true;
        }
    });
    while (commits < 10 && !done)
        std::this_thread::yield();
    const full_check_result busy = run_full_check(sound, {}, {50, 0ms});
    done = true;
    writer.join();
    EXPECT_EQ(locked_out, "");
    EXPECT_NE(busy.verdict, db::integrity::damaged) << busy.detail;
    EXPECT_EQ(run_full_check(sound, {}).verdict, db::integrity::sound);

    std::stop_source stop;
    stop.request_stop();
    const full_check_result stopped = run_full_check(sound, stop.get_token());
    EXPECT_EQ(stopped.verdict, db::integrity::unfinished);
    EXPECT_EQ(stopped.detail, "stopped");
}

// Another instance holding the file exclusively while the start checks it is no damage: the start ends with
// the in-use message and leaves the file as it was.
TEST_F(full_check_test, a_file_locked_by_another_instance_is_in_use_not_damaged) {
    test_support::make_user_database(path());
    const std::string bytes = file_bytes(path());
    db::connection other_instance(path());
    other_instance.exec("begin exclusive");
    const located_database found = locate_database();
    other_instance.exec("rollback");
    EXPECT_FALSE(found);
    EXPECT_TRUE(found.database_in_use);
    EXPECT_EQ(found.database_problem, database_in_use_error);
    EXPECT_TRUE(kept_aside().empty());
    EXPECT_EQ(file_bytes(path()), bytes);
}

// What a crash leaves beside a large file is not copied past the start's bound: the check is cut, the files
// stay as they were, and the log says which of the two waits.
TEST_F(full_check_test, a_journal_or_log_too_large_to_copy_in_time_is_left_to_the_full_check) {
    struct side_case {
        const char* name;
        const char* side;
        const char* waiting;
    };
    const std::vector<side_case> cases = {
        {"journal", "-journal", "a journal waits to be rolled back"},
        {"write-ahead log", "-wal", "a write-ahead log waits to be written into it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = tree_.path(std::string("before") + c.side + ".db");
        const std::string crashed = tree_.path(std::string("crashed") + c.side + ".db");
        test_support::make_user_database(before);
        if (std::string(c.side) == "-journal") {
            test_support::crash_copy(before, {"update file_system set data = randomblob(1500)"}, crashed);
        } else {
            db::connection live(before);
            live.exec("pragma journal_mode = wal");
            live.exec("pragma wal_autocheckpoint = 0");
            live.exec("update file_system set data = randomblob(1500)");
            for (const std::string ending : {"", "-wal", "-shm"})
                fs::copy_file(before + ending, crashed + ending);
        }
        const std::string bytes = file_bytes(crashed);
        const std::string side = file_bytes(crashed + c.side);
        ASSERT_FALSE(side.empty());

        const database_check cut = check_database_file(crashed, 0ms);
        EXPECT_EQ(cut.verdict, db::integrity::unfinished);
        EXPECT_TRUE(cut.cut);
        EXPECT_TRUE(
            logged(std::string("the database can't be copied for its check within its budget: ") + c.waiting))
            << log();
        EXPECT_FALSE(fs::exists(crashed + ".checking"));
        EXPECT_EQ(file_bytes(crashed), bytes);
        EXPECT_EQ(file_bytes(crashed + c.side), side);

        const database_check whole = check_database_file(crashed, 60s);
        EXPECT_EQ(whole.verdict, db::integrity::sound) << whole.detail;
        EXPECT_FALSE(whole.cut);
        EXPECT_TRUE(logged(std::string("checking a copy of the database: ") + c.waiting)) << log();
        EXPECT_EQ(file_bytes(crashed + c.side), side);
    }
}

// A record of damage names one file: another file put in its place is not taken for it.
TEST_F(full_check_test, a_damage_record_names_one_file) {
    test_support::make_user_database(path());
    record_damage(path(), "Tree 5 page 9: broken");
    EXPECT_EQ(recorded_damage(path()), "Tree 5 page 9: broken");
    const std::string other = tree_.path("other.db");
    test_support::make_user_database(other);
    fs::rename(other, path());
    EXPECT_FALSE(recorded_damage(path()));
    EXPECT_FALSE(fs::exists(path() + ".damage-found")) << "a record of another file is dropped";
}

}  // namespace
