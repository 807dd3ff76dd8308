/*
 * Tests the earth-data import against a fake server. The package is fetched as a bz2-compressed
 * tar, and each entry goes to a database table, the file cache or the link list. A recording
 * splash window keeps every status line the import shows. SetUp builds and publishes the archive,
 * then installs the splash factory before showing the splash; TearDown undoes these steps in
 * reverse order. The tests check tables, package times, cached files, server request counts and
 * status lines, and that broken input leaves the old rows and no open transaction.
 */
#include "store/earth_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os/registry.h"
#include "sample_server/data/encode.h"
#include "store/local_store.h"
#include "store/splash_status.h"
#include "store/tests/net_fixture.h"
#include "store/ui_text.h"
#include "store/xml_document.h"

namespace {

constexpr std::time_t t0 = 1700000000;

struct recording_splash : splash_window {
    explicit recording_splash(std::vector<std::string>& lines) : lines_(lines) {}
    bool create() override { return true; }
    void set_status(const std::string& text) override { lines_.push_back(text); }
    void set_version_line(const std::string&) override {}
    void set_detail_line(const std::string&) override {}
    void repaint() override {}
    void set_shown(bool) override {}
    std::vector<std::string>& lines_;
};

class earth_data_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        // links.xml points the data and image prefixes at this fake server. The '5' typeflag makes
        // data/ a directory entry, which shows no Loading status.
        tar_ = sample::write_tar({
            {"links.xml",
             "<link_list><link id=\"dbprefix_2.10\" value=\"" + server_.base_url() +
                 "\"/><link id=\"imgprefix_2.10\" value=\"" + server_.image_prefix() +
                 "\"/><link id=\"countries\" value=\"countries.xml.bz2\"/></link_list>",
             t0},
            {"data/", "", t0, '5'},
            {"countries.xml",
             "<countries><country id=\"fr\" short_name=\"France\" long_name=\"French "
             "Republic\"/></countries>",
             t0},
            {"lang_eng.xml", "<lang_text><text id=\"misc:ok\" value=\"OK\"/></lang_text>", t0},
            {"mv_1_0_0.jpg", "\xFF\xD8\xFF tile", t0},
            {"clouds_0.jpg", "\xFF\xD8\xFF clouds", t0},
            {"base_2.tar", std::string(3000, 'b'), t0},
        });
        // Published compressed, under the package name that the download asks for.
        resources_.put("package", "mirovanta_ndata.tar.bz2", sample::bz2_compress(tar_), t0);
        // Set before splash_show, so the splash that is shown is the recording one.
        store_services_holder().for_tests().make_splash_window = [this] {
            return std::make_unique<recording_splash>(splash_lines_);
        };
        splash_show();
    }
    void TearDown() override {
        splash_close();
        store_services_holder().for_tests().make_splash_window = nullptr;
        server_test::TearDown();
    }
    // Matches by prefix because lines such as the download status carry more text after a fixed
    // start.
    bool saw(const std::string& prefix) {
        for (const auto& l : splash_lines_)
            if (l.starts_with(prefix)) return true;
        return false;
    }

    std::string tar_;
    std::vector<std::string> splash_lines_;
};

TEST_F(earth_data_test, the_network_package_is_downloaded_and_routed_to_its_tables) {
    // Starts from German so the check below shows that lang_eng.xml in the package switched the
    // language to eng.
    set_language("deu");
    load_earth_data();
    EXPECT_EQ(server_.count("nlogin.php"), 1);
    EXPECT_EQ(server_.count("data_chain.php", "mirovanta_ndata.tar.bz2"), 1);
    EXPECT_TRUE(has_session());

    EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"France"}}));
    EXPECT_EQ(query("select value from lang_text where lang='eng'"), (store_test::rows_t{{"OK"}}));
    // Package times are Julian days: seconds / 86400 + 2440587.5, the Julian day of the Unix
    // epoch. For t0 this gives 19675.926 + 2440587.5 ≈ 2460263.43.
    const double entry_time = t0 / 86400.0 + 2440587.5;
    EXPECT_DOUBLE_EQ(get_package_time("countries.xml.bz2"), entry_time);
    EXPECT_DOUBLE_EQ(get_package_time("lang_eng.xml.bz2"), entry_time);
    EXPECT_DOUBLE_EQ(get_package_time("links.xml.bz2"), entry_time);
    EXPECT_TRUE(file_cache_contains("mv_1_0_0.jpg"));
    // Image entries are cached under the image prefix from links.xml. base_2.tar is kept under a
    // .bz2 name, while the mv tile keeps its bare name.
    EXPECT_TRUE(file_cache_contains(server_.image_prefix() + "clouds_0.jpg"));
    EXPECT_TRUE(file_cache_contains(server_.image_prefix() + "base_2.tar.bz2"));
    EXPECT_DOUBLE_EQ(file_cache_time("mv_1_0_0.jpg"), entry_time);
    EXPECT_EQ(get_link("countries"), "countries.xml.bz2");
    EXPECT_EQ(current_language(), "eng");
    EXPECT_EQ(get_app_string("lang"), "eng");
    EXPECT_EQ(ui_text("misc:ok"), "OK");

    EXPECT_TRUE(saw("Downloading "));
    EXPECT_TRUE(saw("Loading countries.xml..."));
    EXPECT_FALSE(saw("Loading data/..."));
    // The database update is the last status shown.
    EXPECT_EQ(splash_lines_.back(), "Updating Database...");

    // The start-up's own log-in finds the session and does not log in again.
    EXPECT_TRUE(ensure_server_login());
    // Still one log-in: ensure_server_login reuses the session that load_earth_data opened.
    EXPECT_EQ(server_.count("nlogin.php"), 1);
}

// Each fault hits only the package download; load_earth_data must neither throw nor import
// anything.
TEST_F(earth_data_test, a_broken_download_imports_nothing) {
    const sample::fault faults[] = {sample::fault::bad_bz2, sample::fault::truncated_bz2,
                                    sample::fault::truncated_body, sample::fault::not_found};
    for (auto f : faults) {
        // Cleared first, so each round has exactly one fault set.
        server_.clear_faults();
        server_.set_fault(f, "mirovanta_ndata");
        EXPECT_NO_THROW(load_earth_data()) << static_cast<int>(f);
        EXPECT_TRUE(query("select * from countries").empty()) << static_cast<int>(f);
        EXPECT_FALSE(file_cache_contains("mv_1_0_0.jpg")) << static_cast<int>(f);
    }
    // One log-in across all four rounds, so a failed download does not lead to logging in again.
    EXPECT_EQ(server_.count("nlogin.php"), 1);
}

TEST_F(earth_data_test, a_damaged_archive_changes_nothing_local_or_downloaded) {
    // Each name's offset is the start of that entry's 512-byte header.
    const std::size_t jpg = tar_.find("mv_1_0_0.jpg");
    const std::size_t base = tar_.find("base_2.tar");
    const std::size_t clouds = tar_.find("clouds_0.jpg");
    ASSERT_NE(jpg, std::string::npos);
    ASSERT_NE(clouds, std::string::npos);
    ASSERT_NE(base, std::string::npos);
    std::string bad_size = tar_;
    // Offset 124 of a tar header is its 12-byte size field. Letters over 11 of its octal digits
    // make the size unreadable.
    bad_size.replace(clouds + 124, 11, "zzzzzzzzzzz");
    // Keeps every block before clouds_0.jpg, then adds one 512-byte block that cannot parse as a
    // header.
    std::string garbage_header = tar_.substr(0, clouds) + std::string(512, 'g');
    // base + 512 + 1000 ends 1000 bytes into base_2.tar's 3000-byte body; jpg + 512 ends right
    // after the tile's header.
    const std::vector<std::pair<const char*, std::string>> archives = {
        {"cut inside an entry", tar_.substr(0, base + 512 + 1000)},
        {"cut after a header", tar_.substr(0, jpg + 512)},
        {"a damaged size field", bad_size},
        {"a block that is no header", garbage_header},
    };
    // Each damaged archive is imported from a local stream and also compressed and sent through
    // the download path.
    for (bool downloaded : {false, true}) {
        for (const auto& [name, archive] : archives) {
            exec(
                "delete from countries; delete from lang_text; delete from file_system; delete from "
                "packages");
            // One seeded 'Old' country shows that a failed import neither clears nor replaces
            // existing rows.
            exec("insert into countries (id, short_name, long_name) values ('old', 'Old', 'Old')");
            bool ok = true;
            if (downloaded) {
                resources_.put("package", "mirovanta_ndata.tar.bz2", sample::bz2_compress(archive), t0);
                ok = load_earth_data();
            } else {
                std::istringstream in(archive);
                ok = import_data_tar(in);
            }
            const std::string what = std::string(name) + (downloaded ? ", downloaded" : ", local");
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"Old"}})) << what;
            EXPECT_TRUE(query("select * from lang_text").empty()) << what;
            EXPECT_EQ(get_package_time("countries.xml.bz2"), 0) << what;
            // A failure must leave no transaction open.
            EXPECT_EQ(db::get_connection().transaction_depth(), 0) << what;
        }
    }
    // A table file larger than any document an import reads refuses the archive before it is read.
    set_document_cap(64);
    std::istringstream oversized(tar_);
    EXPECT_FALSE(import_data_tar(oversized));
    // Restored so that later imports read documents at the normal cap.
    set_document_cap(default_document_cap);
    EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"Old"}}));

    // The sound archive still goes in whole afterwards.
    std::istringstream in(tar_);
    EXPECT_TRUE(import_data_tar(in));
    EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"France"}}));
}

TEST_F(earth_data_test, local_archive_and_empty_archive) {
    std::istringstream local(tar_);
    EXPECT_TRUE(import_data_tar(local));
    EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"France"}}));
    // A local archive makes no request to the server.
    EXPECT_TRUE(server_.requests().empty());

    // Two zero blocks form the tar end-of-archive marker, so this archive has no entries.
    // Importing it must still leave no transaction open.
    std::istringstream empty(std::string(1024, '\0'));
    EXPECT_NO_THROW(import_data_tar(empty));
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
    EXPECT_EQ(current_language(), "eng");
}

// The package files in the folder named by app_path are used instead of a download, and of the two
// forms the complete one wins.
TEST_F(earth_data_test, the_installed_package_is_preferred_and_needs_no_server) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    // Redirected to the test folder only while load_earth_data runs, then restored, or unset if it
    // had no value before.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    registry_key key(registry_root::local_machine);
    // app_path names the folder that the import searches for installed package files.
    ASSERT_TRUE(key.open("Software\\CorvaneSoftware\\Mirovanta", registry_access::write));
    ASSERT_TRUE(key.write_string("app_path", dir_));
    key.close();
    auto write_tar = [&](const std::string& name, const std::string& country) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << sample::write_tar(
            {{"countries.xml",
              "<countries><country id=\"x\" short_name=\"" + country + "\" long_name=\"L\"/></countries>",
              t0}});
    };
    // The two forms carry different country names, so the query shows which one was read.
    write_tar("mirovanta_ndata.tar", "network form");
    write_tar("mirovanta_cdata.tar", "complete form");
    load_earth_data();
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(query("select short_name from countries"), (store_test::rows_t{{"complete form"}}));
    EXPECT_TRUE(saw("Loading earth data..."));
    // No requests at all: neither a log-in nor a download.
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
