// Writes that meet a full disk or the file-size limit: each failure says "no room", the user's notice comes
// once with the database's folder, and the file stays whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// A file system whose quota is used up refuses a write with EDQUOT. No such file system can be made here
// (no quota support for the test's own mounts), so the refusal comes from a VFS laid over SQLite's own:
// every write of a file opened through it fails the way the kernel fails it, with EDQUOT as the reason that
// SQLite asks the VFS for. Everything above the VFS (SQLite, the connection, the notice) is the real thing.
class quota_vfs {
  public:
    quota_vfs() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "mv_quota_test";
        vfs_.szOsFile = static_cast<int>(sizeof(file)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = open;
        vfs_.xGetLastError = last_error;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~quota_vfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    // From now on every write is refused.
    void exhaust() { exhausted_ = true; }

  private:
    struct file {
        sqlite3_file base;
        quota_vfs* owner;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static file& of(sqlite3_file* f) { return *reinterpret_cast<file*>(f); }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
        auto* self = static_cast<quota_vfs*>(vfs->pAppData);
        file& q = of(f);
        q.owner = self;
        const int rc = self->base_->xOpen(self->base_, name, q.real(), flags, out_flags);
        q.base.pMethods = rc == SQLITE_OK ? self->methods(q.real()->pMethods) : nullptr;
        return rc;
    }
    static int last_error(sqlite3_vfs* vfs, int, char*) {
        return static_cast<quota_vfs*>(vfs->pAppData)->last_errno_;
    }

    // The real file's methods, each passed through, with writes refused once the quota is used up.
    const sqlite3_io_methods* methods(const sqlite3_io_methods* real) {
        if (methods_.iVersion) return &methods_;
        methods_ = *real;
        methods_.iVersion = std::min(real->iVersion, 3);
        methods_.xClose = [](sqlite3_file* f) {
            const int rc = of(f).real()->pMethods->xClose(of(f).real());
            return rc;
        };
        methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
            return of(f).real()->pMethods->xRead(of(f).real(), b, n, at);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
            quota_vfs& self = *of(f).owner;
            if (self.exhausted_) {
                self.last_errno_ = EDQUOT;
                errno = EDQUOT;
                return SQLITE_IOERR_WRITE;
            }
            return of(f).real()->pMethods->xWrite(of(f).real(), b, n, at);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return of(f).real()->pMethods->xTruncate(of(f).real(), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) {
            return of(f).real()->pMethods->xSync(of(f).real(), flags);
        };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return of(f).real()->pMethods->xFileSize(of(f).real(), size);
        };
        methods_.xLock = [](sqlite3_file* f, int l) {
            return of(f).real()->pMethods->xLock(of(f).real(), l);
        };
        methods_.xUnlock = [](sqlite3_file* f, int l) {
            return of(f).real()->pMethods->xUnlock(of(f).real(), l);
        };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return of(f).real()->pMethods->xCheckReservedLock(of(f).real(), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            // The file keeps the reason of its own last failed call, as SQLite's files do.
            if (op == SQLITE_FCNTL_LAST_ERRNO) {
                *static_cast<int*>(arg) = of(f).owner->last_errno_;
                return SQLITE_OK;
            }
            return of(f).real()->pMethods->xFileControl(of(f).real(), op, arg);
        };
        methods_.xSectorSize = [](sqlite3_file* f) {
            return of(f).real()->pMethods->xSectorSize(of(f).real());
        };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            return of(f).real()->pMethods->xDeviceCharacteristics(of(f).real());
        };
        methods_.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return of(f).real()->pMethods->xShmMap(of(f).real(), region, size, extend, out);
        };
        methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return of(f).real()->pMethods->xShmLock(of(f).real(), offset, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { of(f).real()->pMethods->xShmBarrier(of(f).real()); };
        methods_.xShmUnmap = [](sqlite3_file* f, int del) {
            return of(f).real()->pMethods->xShmUnmap(of(f).real(), del);
        };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return of(f).real()->pMethods->xFetch(of(f).real(), at, n, out);
        };
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return of(f).real()->pMethods->xUnfetch(of(f).real(), at, p);
        };
        return &methods_;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    std::atomic<bool> exhausted_{false};
    std::atomic<int> last_errno_{0};
};

// A write refused for a used-up quota is a write without room: the failure says so and the user is told
// once, with the database's folder, as for a full disk.
TEST(db_no_room, a_write_refused_by_the_quota_is_told_as_no_room) {
    test_support::temp_tree tree;
    db::reset_no_room_notice();
    std::vector<std::string> told;
    db::set_no_room_handler([&](const std::string& folder) { told.push_back(folder); });
    std::vector<std::pair<int, int>> failures;  // SQLite's code and the system's reason
    bool all_no_room = true;
    {
        quota_vfs quota;
        db::connection c(tree.path() + "/quota.db");
        c.exec("create table t (b blob)");
        c.exec("insert into t values ('kept')");
        quota.exhaust();
        for (int i = 0; i < 2; ++i) {
            try {
                c.begin();
                c.exec("insert into t values (randomblob(65536))");
                c.commit();
            } catch (const db::db_error& e) {
                c.rollback();
                failures.emplace_back(e.code(), e.system_errno());
                all_no_room = all_no_room && e.no_room();
            }
        }
    }
    db::set_no_room_handler(nullptr);
    EXPECT_EQ(failures, (std::vector<std::pair<int, int>>{{SQLITE_IOERR, EDQUOT}, {SQLITE_IOERR, EDQUOT}}));
    EXPECT_TRUE(all_no_room);
    EXPECT_EQ(told, std::vector<std::string>{tree.path()});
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
         [](const std::string& folder) { return test_support::mount_small_file_system(folder, "256k"); }},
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
