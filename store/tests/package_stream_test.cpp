/*
 * Checks download_and_import, which streams a package from the sample server into an importer,
 * together with the spool_file the body passes through. SetUp serves 2000 countries both
 * bz2-packed and as plain XML, and leaves one 'old' row. A count of 1 therefore means the table
 * was kept, and 2000 means it was replaced. Other tests check that a write from the test thread
 * proceeds while a large body is still arriving, that the spool file leaves its 0700 cache folder
 * empty, and that a spool meeting a file-size limit reports the full folder.
 */
#include "store/package_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <filesystem>
#include <thread>

#include "foundation/db/no_room.h"
#include "platform/tests/temp_tree.h"
#include "store/city_import.h"
#include "store/spool_file.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"

namespace {

class package_stream_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        std::string xml = "<countries>";
        for (int i = 0; i < 2000; ++i)
            xml += "<country id=\"c" + std::to_string(i) + "\" short_name=\"N" + std::to_string(i) +
                   "\" long_name=\"Country number " + std::to_string(i) + "\"/>";
        xml += "</countries>";
        resources_.put("package", "countries.xml.bz2", net_test::package(xml), 1700000000);
        // Plain XML reaches the importer byte for byte, so a fault part way through meets it mid-document.
        resources_.put("package", "countries.xml", xml, 1700000000);
        ASSERT_TRUE(server_login());
        resolve_resource("package", "countries.xml.bz2", url_, id_);
        resolve_resource("package", "countries.xml", plain_url_, id_);
        // The 'old' row survives every failed import and is removed by each complete one.
        exec("insert into countries (id, short_name, long_name) values ('old', 'Old', 'Old')");
    }
    std::string url_, plain_url_, id_;
};

TEST_F(package_stream_test, a_streamed_import_takes_only_a_complete_body) {
    // plain picks the uncompressed resource. imported is the expected value of both result flags.
    struct row {
        sample::fault fault;
        bool plain;
        bool imported;
    };
    // A truncated plain body fails even though the importer has already met part of the document,
    // and 'old' stays. A slow plain body still succeeds. In every row, downloaded and imported
    // agree.
    const row rows[] = {
        {sample::fault::truncated_body, true, false},
        {sample::fault::truncated_bz2, false, false},
        {sample::fault::truncated_body, false, false},
        {sample::fault::bad_bz2, false, false},
        {sample::fault::not_found, false, false},
        {sample::fault::slow_body, true, true},
        {sample::fault::none, false, true},
    };
    // A 1 ms pause keeps the slow_body row short.
    server_.set_slow_pause_ms(1);
    for (const auto& r : rows) {
        // Faults are cleared first, since each row sets only its own fault on "countries".
        server_.clear_faults();
        server_.set_fault(r.fault, "countries");
        progress_listener listener;
        auto result = download_and_import(r.plain ? plain_url_ : url_, 0, listener, import_countries);
        EXPECT_EQ(result.imported, r.imported) << static_cast<int>(r.fault);
        EXPECT_EQ(result.downloaded, r.imported) << static_cast<int>(r.fault);
        auto count = query("select count(*) from countries")[0][0];
        EXPECT_EQ(count, r.imported ? "2000" : "1") << static_cast<int>(r.fault);
    }
}

// Sees how much of the body has arrived, from the downloading thread.
struct watching_listener : progress_listener {
    // Called on the downloading thread, so the counts are atomics that the test thread reads.
    void progress(std::int64_t done, std::int64_t total) override {
        done_ = done;
        total_ = total;
        progress_listener::progress(done, total);
    }
    // True once at most 1024 bytes remain. For example, with a total of 5,000,000, done must reach
    // 4,998,976.
    bool held_back() const { return total_ > 0 && done_ + 1024 >= total_; }
    bool all_arrived() const { return total_ > 0 && done_ >= total_; }
    std::atomic<std::int64_t> done_{0}, total_{0};
};

TEST_F(package_stream_test, no_write_waits_on_the_network_while_a_large_package_downloads) {
    std::string xml = "<city_list>";
    for (int i = 0; i < 60000; ++i)
        xml += "<city ccode=\"c" + std::to_string(i) + "\" country=\"US\" latitude=\"" +
               std::to_string(i % 90) + "\" longitude=\"" + std::to_string(i % 180) + "\" name=\"Town " +
               std::to_string(i * 7919 % 100003) + "\" state=\"CA\" zoneid=\"" + std::to_string(i % 40) +
               "\"/>";
    xml += "</city_list>";
    // The unpacked document is checked to exceed 5 MiB (5 << 20 bytes).
    ASSERT_GT(xml.size(), std::size_t{5} << 20);
    resources_.put("package", "city_list.xml.bz2", net_test::package(xml), 1700000000);
    std::string url, id;
    resolve_resource("package", "city_list.xml.bz2", url, id);
    // The server sends all but the last 1 kB, then holds the rest back until the test lets it go.
    server_.set_fault(sample::fault::stalled_body, "city_list");
    watching_listener listener;
    streamed_import result;
    // The download runs on its own thread, which leaves this thread free to write while the body
    // is held back.
    std::thread download([&] { result = download_and_import(url, 0, listener, import_cities); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Spins for up to 120 seconds until the server has sent all but the held kilobyte.
    while (!listener.held_back() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
    ASSERT_TRUE(listener.held_back());
    // Nearly all of the body is in and the rest is still on its way: this thread's write must not wait.
    EXPECT_NO_THROW(exec("replace into app_settings (id, value) values ('probe', '1')"));
    // Confirms the write happened while part of the body was still outstanding, not after it had
    // all arrived.
    EXPECT_FALSE(listener.all_arrived());
    // The download can only finish after the release, so the join must follow it.
    server_.release_stalled();
    download.join();
    EXPECT_TRUE(result.imported);
    EXPECT_EQ(query("select count(*) from cities"), (store_test::rows_t{{"60000"}}));
}

// spool_folder lies under dir_ with mode 0700 and stays empty while a spool is open. The spool's
// stream can be written, rewound and read back.
TEST_F(package_stream_test, the_spool_file_lives_unlinked_in_the_users_cache_folder) {
    spool_file spool;
    const std::string folder = dir_ + "/cache/Mirovanta";
    EXPECT_EQ(spool_folder(), folder);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // nothing left behind, whatever ends the process
    spool.stream() << "body bytes";
    ASSERT_TRUE(spool.rewind());
    EXPECT_FALSE(spool.out_of_room());
    std::string back;
    std::getline(spool.stream(), back);
    EXPECT_EQ(back, "body bytes");
}

// A body that meets a full disk or a file-size limit tells the user once which folder is full, as a database
// write does; the download fails.
TEST_F(package_stream_test, a_spool_file_that_meets_its_limit_tells_which_folder_is_full) {
    // The handler records the folder it is told about, so the child's result can include it.
    std::string told;
    db::set_no_room_handler([&](const std::string& folder) { told = folder; });
    // Runs in the child before the body. SIGXFSZ is ignored so that passing the limit fails the
    // write instead of ending the process, and files are capped at 64 KiB. A non-empty text
    // reports that the cap could not be set.
    const auto limit_file_size = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? std::string() : std::string("setrlimit failed");
    };
    const std::string seen = test_support::run_in_child(limit_file_size, [&] {
        // The notice is given once, so resetting it lets this child's spool report.
        db::reset_no_room_notice();
        spool_file spool;
        const std::string block(4096, 'b');
        // 64 blocks of 4096 bytes make 256 KiB, four times the cap.
        for (int i = 0; i < 64; ++i)
            spool.stream() << block;
        const bool read_back = spool.rewind();
        return std::string(read_back ? "read back|" : "failed|") + (spool.out_of_room() ? "no room|" : "|") +
               told;
    });
    // Removes the handler, whose captured "told" goes out of scope with this test.
    db::set_no_room_handler(nullptr);
    // The rewind fails, the spool reports it is out of room, and the handler was given the spool
    // folder.
    EXPECT_EQ(seen, "failed|no room|" + spool_folder());
}

}  // namespace
