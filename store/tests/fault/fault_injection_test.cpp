// The earth-data import and the settings save with one failure injected at a time: the n-th memory
// allocation (ours or the database's), the n-th file the database opens, the n-th write it makes (the disk
// is full) and the n-th statement step, for every n the operation reaches. Each run must end without a crash
// or an escaping exception, say what went wrong, and leave every table as it was or wholly changed. Run in
// the sanitizer build, the process's exit also proves that nothing leaked.
#include <sqlite3.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "sample_server/data/encode.h"
#include "store/app_settings.h"
#include "store/earth_data.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

enum class fault { allocation, db_allocation, file_open, disk_full, step };

// One armed fault at a time: the countdown reaches zero at the n-th event of its kind, which then fails.
struct injector {
    std::atomic<int> kind{-1};
    std::atomic<long> countdown{0};
    std::atomic<bool> fired{false};

    void arm(fault f, long n) {
        fired = false;
        countdown = n;
        kind = static_cast<int>(f);
    }
    void disarm() { kind = -1; }
    bool fail_now(fault f) {
        if (kind.load(std::memory_order_relaxed) != static_cast<int>(f)) return false;
        if (--countdown != 0) return false;
        fired = true;
        kind = -1;  // one failure per run: what follows must cope with the first
        return true;
    }
};

injector faults;

}  // namespace

// Our own allocations fail through the global operator new.
void* operator new(std::size_t size) {
    if (!faults.fail_now(fault::allocation))
        if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
// Kept out of line: inlined into a new-expression's cleanup, the free would seem to pair with operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ::operator delete[](p);
}

namespace {

// The database's allocator and file layer, wrapped so that the injector can fail them.
sqlite3_mem_methods base_memory;

void* db_malloc(int n) {
    return faults.fail_now(fault::db_allocation) ? nullptr : base_memory.xMalloc(n);
}
void* db_realloc(void* p, int n) {
    return faults.fail_now(fault::db_allocation) ? nullptr : base_memory.xRealloc(p, n);
}

sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs faulty_vfs;

struct faulty_file {
    sqlite3_file base;  // first, so that the database sees a plain file
    sqlite3_file* real;
};
sqlite3_io_methods faulty_methods;

faulty_file* as_faulty(sqlite3_file* f) {
    return reinterpret_cast<faulty_file*>(f);
}

int faulty_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (faults.fail_now(fault::disk_full)) return SQLITE_FULL;
    return as_faulty(f)->real->pMethods->xWrite(as_faulty(f)->real, data, amount, offset);
}

int faulty_close(sqlite3_file* f) {
    sqlite3_file* real = as_faulty(f)->real;
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    sqlite3_free(real);
    return rc;
}

template <typename>
struct method_traits;
template <typename R, typename... A>
struct method_traits<R (*)(sqlite3_file*, A...)> {
    template <auto M>
    static R forward(sqlite3_file* f, A... a) {
        sqlite3_file* real = as_faulty(f)->real;
        return (real->pMethods->*M)(real, a...);
    }
};

// Every method but write and close passes straight through to the real file.
void make_methods(const sqlite3_io_methods& real) {
    faulty_methods = real;
#define MV_FORWARD(name)                     \
    if (real.name)                           \
        faulty_methods.name = method_traits< \
            decltype(std::declval<sqlite3_io_methods>().name)>::template forward<&sqlite3_io_methods::name>;
    MV_FORWARD(xRead)
    MV_FORWARD(xTruncate)
    MV_FORWARD(xSync)
    MV_FORWARD(xFileSize)
    MV_FORWARD(xLock)
    MV_FORWARD(xUnlock)
    MV_FORWARD(xCheckReservedLock)
    MV_FORWARD(xFileControl)
    MV_FORWARD(xSectorSize)
    MV_FORWARD(xDeviceCharacteristics)
    MV_FORWARD(xShmMap)
    MV_FORWARD(xShmLock)
    MV_FORWARD(xShmBarrier)
    MV_FORWARD(xShmUnmap)
    MV_FORWARD(xFetch)
    MV_FORWARD(xUnfetch)
#undef MV_FORWARD
    faulty_methods.xWrite = faulty_write;
    faulty_methods.xClose = faulty_close;
}

int faulty_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    file->pMethods = nullptr;
    if (faults.fail_now(fault::file_open)) return SQLITE_CANTOPEN;
    auto* real = static_cast<sqlite3_file*>(sqlite3_malloc(base_vfs->szOsFile));
    if (!real) return SQLITE_NOMEM;
    std::memset(real, 0, static_cast<std::size_t>(base_vfs->szOsFile));
    const int rc = base_vfs->xOpen(base_vfs, name, real, flags, out_flags);
    if (rc != SQLITE_OK) {
        if (real->pMethods) real->pMethods->xClose(real);
        sqlite3_free(real);
        return rc;
    }
    static const bool made = (make_methods(*real->pMethods), true);
    (void)made;
    as_faulty(file)->real = real;
    file->pMethods = &faulty_methods;
    return SQLITE_OK;
}

// Installed before anything opens a database: the allocator can only be replaced before the library starts.
const bool installed = [] {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base_memory);
    static sqlite3_mem_methods mine = base_memory;
    mine.xMalloc = db_malloc;
    mine.xRealloc = db_realloc;
    sqlite3_config(SQLITE_CONFIG_MALLOC, &mine);
    sqlite3_initialize();
    base_vfs = sqlite3_vfs_find(nullptr);
    faulty_vfs = *base_vfs;
    faulty_vfs.zName = "faulty";
    faulty_vfs.szOsFile = static_cast<int>(sizeof(faulty_file));
    faulty_vfs.xOpen = faulty_open;
    sqlite3_vfs_register(&faulty_vfs, 1);
    return true;
}();

}  // namespace

// The statement steps of our own code go through here (the test links with --wrap=sqlite3_step).
extern "C" int __real_sqlite3_step(sqlite3_stmt*);
extern "C" int __wrap_sqlite3_step(sqlite3_stmt* statement) {
    if (faults.fail_now(fault::step)) return SQLITE_IOERR;
    return __real_sqlite3_step(statement);
}

namespace {

namespace fs = std::filesystem;

// Reads a text in place: the test's own reading allocates nothing, so every injected failure lands in the
// code under test.
class text_buffer : public std::streambuf {
  public:
    explicit text_buffer(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }

  protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* target = (dir == std::ios_base::beg   ? eback()
                        : dir == std::ios_base::cur ? gptr()
                                                    : egptr()) +
                       off;
        if (target < eback() || target > egptr()) return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }
};

class fault_injection_test : public ::testing::Test {
  protected:
    void SetUp() override {
        database_.keep_cache_inside();
        create_schema(db::get_connection());
    }
    void TearDown() override {
        faults.disarm();
        db::close_all_connections();
        reset_app_settings_variables();
    }

    static std::string dump(const std::vector<std::string>& tables) {
        std::string text;
        for (const auto& table : tables) {
            db::statement s(db::get_connection());
            s.prepare("select * from " + table + " order by 1, 2");
            for (const auto& row : s.fetch_all()) {
                for (const auto& value : row)
                    text += value + '\x1f';
                text += '\n';
            }
            text += '\x1e';
        }
        return text;
    }
    std::string db_file() const { return dir_ + "/test.db"; }
    void save_files() {
        db::close_all_connections();
        fs::copy_file(db_file(), dir_ + "/before.db", fs::copy_options::overwrite_existing);
    }
    void restore_files() {
        db::close_all_connections();
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            fs::remove(db_file() + suffix);
        fs::copy_file(dir_ + "/before.db", db_file(), fs::copy_options::overwrite_existing);
    }

    // Runs the operation once per fault kind and per n, until a run no longer reaches its n-th event.
    void inject_every_fault(const std::function<bool()>& operation, const std::vector<std::string>& tables) {
        const std::string before = dump(tables);
        save_files();
        ASSERT_TRUE(operation());
        const std::string after = dump(tables);
        ASSERT_NE(before, after);

        for (fault f :
             {fault::allocation, fault::db_allocation, fault::file_open, fault::disk_full, fault::step}) {
            long n = 1;
            for (;; ++n) {
                restore_files();
                testing::internal::CaptureStderr();
                bool done = false, escaped = false;
                faults.arm(f, n);
                try {
                    done = operation();
                } catch (...) {
                    escaped = true;
                }
                faults.disarm();
                const bool fired = faults.fired;
                const std::string said = testing::internal::GetCapturedStderr();
                SCOPED_TRACE("fault " + std::to_string(static_cast<int>(f)) + " at event " +
                             std::to_string(n));
                EXPECT_FALSE(escaped) << "an exception left the operation";

                // A failure the operation met in its first attempt to open the file can leave no connection
                // at all: the next start opens it again.
                db::close_all_connections();
                const std::string now = dump(tables);
                if (done) {
                    EXPECT_EQ(now, after) << said;
                } else {
                    EXPECT_EQ(now, before) << "a failed operation changed the tables; it said: " << said;
                    EXPECT_FALSE(said.empty()) << "a failed operation said nothing";
                }
                db::statement check(db::get_connection());
                check.prepare("pragma integrity_check");
                EXPECT_EQ(check.fetch_all(), (std::vector<std::vector<std::string>>{{"ok"}}));
                if (!fired || HasFailure()) break;
            }
            std::cout << "fault kind " << static_cast<int>(f) << ": " << n - 1 << " injection points\n";
        }
    }

    test_support::temp_database database_;
    std::string dir_ = database_.folder();
};

TEST_F(fault_injection_test, earth_data_import_meets_every_failure_whole) {
    auto archive = [](const std::string& tag) {
        std::string countries = "<countries>";
        for (int i = 0; i < 20; ++i)
            countries +=
                "<country id=\"k" + std::to_string(i) + "\" short_name=\"" + tag + "\" long_name=\"x\"/>";
        return sample::write_tar({
            {"links.xml", "<link_list><link id=\"tag\" value=\"" + tag + "\"/></link_list>", 1700000000},
            {"countries.xml", countries + "</countries>", 1700000000},
            {"mv_1_0_0.jpg", "\xFF\xD8\xFF " + tag, 1700000000},
        });
    };
    std::istringstream first(archive("old"));
    ASSERT_TRUE(import_data_tar(first));
    const std::string next = archive("new");
    inject_every_fault(
        [&] {
            text_buffer buffer(next);
            std::istream in(&buffer);
            return import_data_tar(in);
        },
        {"links", "countries"});
}

TEST_F(fault_injection_test, settings_save_meets_every_failure_whole) {
    load_app_settings();
    ASSERT_TRUE(save_app_settings());
    inject_every_fault(
        [] {
            // The same new values every time, so that every whole save leaves the same rows.
            map_style = 1;
            shadow_darkness = 0.25;
            tool_window_pos = point(33, 44);
            auth_username = "reader";
            return save_app_settings();
        },
        {"app_settings", "window_loc", "app_strings"});
}

}  // namespace
