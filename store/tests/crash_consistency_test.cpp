// A process killed outright (SIGKILL) in the middle of an earth-data import, a package update or a settings
// save leaves a whole database: the integrity check passes, every table holds either its rows from before or
// its rows from after, never a mix, and the next start reads the database as usual.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sample_server/data/encode.h"
#include "store/app_settings.h"
#include "store/earth_data.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::time_t t0 = 1700000000;
constexpr int trials = 50;

std::string countries_xml(const std::string& tag, int count) {
    std::string xml = "<countries>";
    for (int i = 0; i < count; ++i)
        xml += "<country id=\"k" + std::to_string(i) + "\" short_name=\"" + tag + std::to_string(i) +
               "\" long_name=\"" + tag + " republic " + std::to_string(i) + "\"/>";
    return xml + "</countries>";
}

std::string cities_xml(const std::string& tag, int count) {
    std::string xml = "<cities>";
    for (int i = 0; i < count; ++i)
        xml += "<city ccode=\"c" + std::to_string(i) + "\" name=\"" + tag + std::to_string(i) +
               "\" state=\"\" country=\"k" + std::to_string(i % 50) + "\" latitude=\"" +
               std::to_string(i % 90) + ".5\" longitude=\"" + std::to_string(i % 180) +
               ".25\" zoneid=\"1\"/>";
    return xml + "</cities>";
}

// How the trials of one operation ended.
struct tally {
    int killed_before = 0;  // killed, and the tables hold their rows from before
    int killed_after = 0;   // killed once the change had committed
    int finished = 0;       // the operation ended before the kill
};

class crash_consistency_test : public net_test::server_test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP()
            << "the thread checker's runtime does not carry into a child forked beside running threads";
#endif
        server_test::SetUp();
        snapshot_ = dir_ + "/snapshot";
    }

    std::string db_file() const {
        return dir_ + "/test.db";
    }

    // The database and any journal beside it, copied as they lie on disk.
    void save_files(const std::string& to) {
        db::close_all_connections();
        fs::remove_all(to);
        fs::create_directories(to);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (fs::exists(db_file() + suffix)) fs::copy_file(db_file() + suffix, to + "/test.db" + suffix);
    }
    void restore_files(const std::string& from) {
        db::close_all_connections();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            fs::remove(db_file() + suffix);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (fs::exists(from + "/test.db" + suffix))
                fs::copy_file(from + "/test.db" + suffix, db_file() + suffix);
    }

    static std::string dump(const std::string& table) {
        std::string text;
        for (const auto& row : query("select * from " + table + " order by 1, 2")) {
            for (const auto& value : row)
                text += value + '\x1f';
            text += '\n';
        }
        return text;
    }

    // Runs the operation in a child process. With a kill delay the child is killed that long after it
    // reported the operation's start (unless it ended first); the answer says whether it ended by itself
    // with success, and how long the operation took when it did.
    bool run_child(const std::function<bool()>& operation, std::chrono::microseconds kill_after,
                   clock_type::duration* took = nullptr) {
        db::close_all_connections();
        int ready[2];
        if (::pipe(ready) != 0) return false;
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            const char go = 'g';
            (void)!::write(ready[1], &go, 1);
            const bool ok = operation();
            db::close_all_connections();
            ::_exit(ok ? 0 : 3);
        }
        ::close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        ::poll(&p, 1, 30000);
        const auto start = clock_type::now();
        if (kill_after.count() >= 0) {
            std::this_thread::sleep_for(kill_after);  // the random point of the kill
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (took) *took = clock_type::now() - start;
        ::close(ready[0]);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The operation is run once whole to learn the tables' rows after it and its length, then killed at
    // uniformly random points of that length, each time on the database as it was before. An operation that
    // is one change changes its tables together: none of them may be new while another is old.
    enum class commits { together, table_by_table };
    tally kill_trials(const std::function<bool()>& operation, const std::vector<std::string>& tables,
                      commits how = commits::together) {
        std::vector<std::string> before, after;
        for (const auto& t : tables)
            before.push_back(dump(t));
        save_files(snapshot_);

        clock_type::duration length{};
        EXPECT_TRUE(run_child(operation, std::chrono::microseconds(-1), &length));
        for (const auto& t : tables)
            after.push_back(dump(t));
        for (std::size_t i = 0; i < tables.size(); ++i)
            EXPECT_NE(before[i], after[i])
                << tables[i] << ": the operation must change every table it checks";

        std::mt19937 random(20261212);
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
        std::uniform_int_distribution<long long> point(0, span + span / 10);
        tally result;
        for (int trial = 0; trial < trials; ++trial) {
            restore_files(snapshot_);
            const bool finished = run_child(operation, std::chrono::microseconds(point(random)));

            // The next start: open the file as the program does, roll back what the kill left, read it.
            create_schema(db::get_connection());
            EXPECT_EQ(query("pragma integrity_check"), (store_test::rows_t{{"ok"}})) << "trial " << trial;
            bool all_before = true, all_after = true;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const std::string now = dump(tables[i]);
                EXPECT_TRUE(now == before[i] || now == after[i])
                    << tables[i] << " is half changed after trial " << trial << ":\n"
                    << now << "\nbefore:\n"
                    << before[i] << "\nafter:\n"
                    << after[i];
                all_before = all_before && now == before[i];
                all_after = all_after && now == after[i];
            }
            if (how == commits::together) {
                EXPECT_TRUE(all_before || all_after) << "the tables were changed apart in trial " << trial;
            }
            load_app_settings();
            reset_links();
            load_links();
            if (finished) {
                EXPECT_TRUE(all_after) << "trial " << trial;
                ++result.finished;
            } else {
                (all_before ? result.killed_before : result.killed_after) += 1;
            }
        }
        std::cout << "kill trials: " << result.killed_before << " killed before the commit, "
                  << result.killed_after << " after it, " << result.finished << " finished first\n";
        EXPECT_GT(result.killed_before, 0) << "no kill landed inside the operation";
        return result;
    }

    std::string snapshot_;
};

TEST_F(crash_consistency_test, earth_data_import_killed_anywhere_leaves_old_or_new_tables) {
    auto archive = [&](const std::string& tag) {
        return sample::write_tar({
            {"links.xml",
             "<link_list><link id=\"dbprefix_2.10\" value=\"" + server_.base_url() +
                 "\"/><link id=\"imgprefix_2.10\" value=\"" + server_.image_prefix() +
                 "\"/><link id=\"tag\" value=\"" + tag + "\"/></link_list>",
             t0},
            {"countries.xml", countries_xml(tag, 3000), t0},
            {"city_list.xml", cities_xml(tag, 20000), t0},
            {"mv_1_0_0.jpg", "\xFF\xD8\xFF " + tag, t0},
        });
    };
    std::istringstream old_archive(archive("old"));
    ASSERT_TRUE(import_data_tar(old_archive));
    const std::string next = archive("new");
    kill_trials(
        [&] {
            std::istringstream in(next);
            return import_data_tar(in);
        },
        {"links", "countries", "cities"});
}

TEST_F(crash_consistency_test, package_update_killed_anywhere_leaves_old_or_new_tables) {
    std::istringstream old_rows(countries_xml("old", 3000));
    ASSERT_TRUE(import_countries(old_rows));
    set_package_time("countries.xml.bz2", 2450000.5);
    resources_.put("package", "countries.xml.bz2", net_test::package(countries_xml("new", 20000)), t0);
    ASSERT_TRUE(server_login());
    std::string url, id;
    ASSERT_TRUE(resolve_resource("package", "countries.xml.bz2", url, id));
    kill_trials(
        [&] {
            progress_listener listener;
            package_fetch_job(url, id, import_countries, nullptr).run(listener);
            return !listener.stopped();
        },
        {"countries", "packages"}, commits::table_by_table);
}

TEST_F(crash_consistency_test, settings_save_killed_anywhere_leaves_old_or_new_settings) {
    load_app_settings();
    ASSERT_TRUE(save_app_settings());
    kill_trials(
        [] {
            map_style = 1;
            shadow_darkness = 0.25;
            grid_lat_delta = 7.5;
            show_quakes = true;
            tool_window_pos = point(33, 44);
            auth_username = "reader";
            return save_app_settings();
        },
        {"app_settings", "window_loc", "app_strings"});
}

}  // namespace
