// Writes that meet a full disk or the file-size limit: each failure says "no room", the user's notice comes
// once with the database's folder, and the file stays whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include "foundation/db/database.h"
#include "platform/tests/temp_tree.h"

namespace {

// Fills the database until three writes have failed; what the failures and the notice were, and whether
// the file is whole and kept what was committed before.
std::string fill_until_full(const std::string& folder) {
    db::reset_no_room_notice();
    int told = 0;
    std::string told_folder;
    db::set_no_room_handler([&](const std::string& f) {
        ++told;
        told_folder = f;
    });
    int failures = 0;
    bool all_no_room = true;
    {
        db::connection c(folder + "/full.db");
        c.exec("create table t (b blob)");
        c.exec("insert into t values ('kept')");
        for (int i = 0; i < 10000 && failures < 3; ++i) {
            try {
                c.begin();
                c.exec("insert into t values (randomblob(16384))");
                c.commit();
            } catch (const db::db_error& e) {
                c.rollback();
                ++failures;
                all_no_room = all_no_room && e.no_room();
            }
        }
    }
    db::set_no_room_handler(nullptr);
    db::connection check(folder + "/full.db");
    db::statement s(check);
    std::string integrity;
    s.prepare("pragma integrity_check");
    s.fetch_value(integrity);
    int kept = 0;
    s.prepare("select count(*) from t where b = 'kept'");
    s.fetch_value(kept);
    return "failures " + std::to_string(failures) + ", all no room " + std::to_string(all_no_room) +
           ", told " + std::to_string(told) + " " + told_folder + ", " + integrity + ", kept " +
           std::to_string(kept);
}

TEST(db_no_room, a_write_without_room_is_told_once_and_the_file_stays_whole) {
    struct room_case {
        const char* name;
        std::function<std::string(const std::string& folder)> enter;
    };
    const std::vector<room_case> cases = {
        {"file-size limit",
         [](const std::string&) {
             // Past the limit the write fails with EFBIG instead of the signal ending the process.
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{256 * 1024, 256 * 1024};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : "setrlimit failed";
         }},
        {"full file system",
         [](const std::string& folder) {
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                 return std::string("skip: no private mount namespace here");
             if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
                 return std::string("skip: no tmpfs mount here");
             return std::string();
         }},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_tree tree;
        const std::string folder = tree.path();
        const std::string seen = test_support::run_in_child([&] { return c.enter(folder); },
                                                            [&] { return fill_until_full(folder); });
        if (seen.rfind("skip:", 0) == 0) {
            skipped += std::string(c.name) + ": " + seen + "; ";
            continue;
        }
        EXPECT_EQ(seen, "failures 3, all no room 1, told 1 " + folder + ", ok, kept 1");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
