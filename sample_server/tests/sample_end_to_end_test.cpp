/*
 * Drives the shared sample server end to end through the application's own HTTP, store and image
 * code. A test logs in and downloads the earth-data archive. It feeds each tar entry to an
 * importer, the language loader or the file cache. It then fetches feeds, forecasts, images and
 * tiles and checks the rows and decoded pictures that result. Every test uses the fresh_database
 * fixture, which runs create_schema on the thread's connection and reads counts back through a
 * separate SQLite handle. The server and its sample data are built once and shared, so only the
 * database starts over in each test.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "foundation/db/registry.h"
#include "foundation/db/statement.h"
#include "foundation/tar.h"
#include "platform/media/image_codec.h"
#include "sample_server/data/history_frames.h"
#include "sample_server/data/ui_texts.h"
#include "sample_server/tests/sample_fixture.h"
#include "store/border_import.h"
#include "store/city_import.h"
#include "store/earth_data.h"
#include "store/label_import.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/table_import.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"

namespace {

using sample_test::chain_path;
using sample_test::get;

// A fresh database file of its own for each test, reached through the calling thread's connection.
class fresh_database : public ::testing::Test {
  protected:
    // server() builds the shared server and its sample data on first call, so the first test pays
    // for it; create_schema then runs on this thread's connection.
    void SetUp() override {
        sample_test::server();
        create_schema(db::get_connection());
    }
    // Runs before the fixture is destroyed, so every db connection is closed before database_ goes
    // away.
    void TearDown() override { db::close_all_connections(); }

    // Counts rows through its own handle opened on the database file, so it sees what the test
    // committed through db's connection. The argument is pasted after "from", so callers also pass
    // where clauses and joins, as in rows("countries where id='US'"). Returns -1 when opening,
    // preparing or stepping fails, which makes every greater-than-zero and equality check fail
    // instead of crashing.
    long long rows(const std::string& table) {
        sqlite3* handle = nullptr;
        long long n = -1;
        if (sqlite3_open(database_.file().c_str(), &handle) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(handle, ("select count(*) from " + table).c_str(), -1, &stmt, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                n = sqlite3_column_int64(stmt, 0);
            // A failed prepare leaves stmt null, and finalizing null does nothing.
            sqlite3_finalize(stmt);
        }
        // Called even after a failed open, since sqlite3_open can still hand back a handle that
        // must be released; closing null is harmless.
        sqlite3_close(handle);
        return n;
    }

    // Constructed with the fixture, so the file exists before SetUp runs, and destroyed only after
    // TearDown.
    test_support::temp_database database_{"mirovanta2.db"};
};

// Decodes a served image fully and reports its size. The format comes from the text after the last
// dot of name, describe_image reads the header into info, and decode_image asks the callback for a
// buffer of the size it found. Width and height come from that buffer and depth from the header.
// All three are written even when decoding fails, so callers assert the result first.
bool decode_size(const std::string& body, const std::string& name, int& width, int& height, int& depth) {
    media::image_info info;
    // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is taken as the
    // extension.
    auto format = media::format_for_name(name.substr(name.rfind('.') + 1));
    if (!media::describe_image(format, reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), info))
        return false;
    media::pixel_buffer pixels;
    bool decoded =
        media::decode_image(format, reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), {},
                            [&](const media::image_info& i) -> media::pixel_buffer* {
                                // A failed allocation returns null, leaving decode_image no buffer
                                // to fill.
                                return pixels.create(i.width, i.height, i.depth) ? &pixels : nullptr;
                            });
    width = pixels.width(), height = pixels.height(), depth = info.depth;
    return decoded;
}

TEST_F(fresh_database, log_in_earth_data_feeds_and_tiles) {
    auto& data = *sample_test::server().data;

    // Log-in: a session and the list of every package a link names.
    auto login = get("/nlogin.php?eid=U0123456789A&email=someone%40example.org&lang=eng&vers=2.11.0");
    ASSERT_EQ(login.status, 200);
    EXPECT_NE(login.body.find("<login sid=\"" + sample_test::server().resources.sid() + "\""),
              std::string::npos);
    // Every link whose value is a bz2 XML package must be offered at log-in; the link id names the
    // failure.
    for (const auto& [id, value] : data.links())
        if (value.ends_with(".xml.bz2")) {
            EXPECT_NE(login.body.find("<package id=\"" + value + "\""), std::string::npos) << id;
        }
    for (const char* package :
         {"links.xml.bz2", "lang_eng.xml.bz2", "lang_deu.xml.bz2", "mirovanta_ndata.tar.bz2"})
        EXPECT_NE(login.body.find(std::string("<package id=\"") + package + "\""), std::string::npos)
            << package;

    // The earth-data archive, imported entry by entry into the fresh database.
    auto archive = get(chain_path("package", sample::earth_data_package));
    ASSERT_EQ(archive.status, 200);
    // The package arrives bz2-compressed, and the decoded bytes are a tar stream read header by
    // header.
    std::string tar = sample_test::bz2_decode(archive.body);
    // Maps an entry name to its import function; names it lacks fall through to the prefix checks
    // below.
    const auto& importers = earth_data_importers();
    std::istringstream in(tar);
    tar_header header;
    // A set, so an entry name seen twice counts once in the size check.
    std::set<std::string> imported;
    int cached = 0;
    // read fails both at the archive's end and on a bad header; error() afterwards tells the two
    // apart.
    while (header.read(in)) {
        std::string bytes(static_cast<std::size_t>(header.size()), '\0');
        in.read(bytes.data(), header.size());
        // Entry data is padded to 512-byte blocks, so the stream skips from offset() past the size
        // rounded up: a 1000-byte entry moves on 1024 bytes, a 512-byte one exactly 512.
        in.seekg(header.offset() + (header.size() + 511) / 512 * 512);
        std::istringstream entry(bytes);
        std::string name = header.name();
        // The entry's time, as a Julian day, becomes both the cache time and the package time.
        double time = sample::julian_day(header.modification_time());
        if (auto it = importers.find(name); it != importers.end()) {
            EXPECT_TRUE(it->second(entry)) << name;
            imported.insert(name);
        } else if (name.starts_with("lang_")) {
            // substr(5, 3) takes the three letters after "lang_", so "lang_eng…" imports as
            // language "eng".
            EXPECT_TRUE(import_lang_text(name.substr(5, 3), entry)) << name;
            imported.insert(name);
        } else {
            // Entries with no importer and no lang_ prefix go to the file cache under their own
            // name.
            file_cache_put(name, time, entry);
            ++cached;
        }
        // The package id is the entry name plus ".bz2", so an entry named links.xml records its
        // time under links.xml.bz2.
        set_package_time(name + ".bz2", time);
    }
    EXPECT_TRUE(header.error().empty()) << header.error();
    EXPECT_EQ(imported.size(), importers.size() + 2);  // every table entry and both languages
    EXPECT_GE(cached, 4);                              // the whole-globe pictures and the watermark
    for (const char* table :
         {"links",     "borders",    "cities",      "city_settings", "countries",  "states",
          "regions",   "region_map", "dst_rules",   "time_zone",     "zone_map",   "fcst_codes",
          "fcst_text", "language",   "lang_text",   "tx_context",    "tx_overlay", "webcams",
          "volcanoes", "buoys",      "file_system", "packages"})
        EXPECT_GT(rows(table), 0) << table;
    EXPECT_GE(rows("lang_text"), 2 * 220);
    // The location and webcam editors list these two first and find their rows by these short names.
    EXPECT_EQ(rows("countries where id='US' and short_name='U.S.A.'"), 1);
    EXPECT_EQ(rows("countries where id='CA' and short_name='Canada'"), 1);
    // Every served text reads back as the sample table has it, the credits' line breaks and a menu
    // text's tab before its shortcut included.
    for (const auto& language : sample::ui_languages()) {
        load_language_texts(language.code);
        for (const auto& [key, text] : language.texts)
            EXPECT_EQ(ui_text(key), utf8_to_cp1252(text)) << language.code << " " << key;
    }
    for (int type = 0; type < 3; ++type)  // country, state and plate borders
        EXPECT_GT(rows("borders where type=" + std::to_string(type)), 0) << type;
    EXPECT_GT(rows("tx_overlay where type=0"), 0);
    EXPECT_GT(rows("tx_overlay where type=1"), 0);

    // Feeds: each imports through its importer, and an unchanged feed answers 304.
    const std::pair<const char*, std::function<bool(std::istream&)>> feeds[] = {
        {"usgs_m25", import_quakes_m25},      {"usgs_m1", import_quakes_m1}, {"storms", import_storms},
        {"xvolcanoes", import_volcanoes},     {"webcams", import_webcams},   {"wildfires", import_wildfires},
        {"icebergs", import_icebergs},        {"fire_obs", import_fires},    {"buoy_obs", import_buoy_obs},
        {"observations", import_observations}};
    for (const auto& [link, importer] : feeds) {
        SCOPED_TRACE(link);
        // Each feed's package id comes from the links data, keyed by the link name.
        auto feed = get(chain_path("package", data.links().at(link)));
        ASSERT_EQ(feed.status, 200);
        std::istringstream body(sample_test::bz2_decode(feed.body));
        EXPECT_TRUE(importer(body));
        // Sending back the Last-Modified just received must give 304, since the feed is no newer
        // than that.
        EXPECT_EQ(
            get(chain_path("package", data.links().at(link)), "If-Modified-Since: " + feed.last_modified)
                .status,
            304);
    }
    for (const char* table : {"usgs_m25", "usgs_m1", "storms", "storm_stats", "wildfires", "icebergs",
                              "fires", "buoy_obs", "observations"})
        EXPECT_GT(rows(table), 0) << table;
    EXPECT_GT(rows("storm_stats where prediction=1"), 0);
    // Every observation belongs to a city, as the weather layer joins them.
    EXPECT_EQ(rows("observations as o, cities as c where o.ccode=c.ccode"), rows("observations"));
    EXPECT_EQ(rows("buoy_obs as o, buoys as b where o.id=b.id"), rows("buoy_obs"));

    // A level-3 and a level-9 tile, decoded.
    for (const auto& [type, id] :
         {std::pair{"mv_500m", "mv3_012_05.jpg"}, std::pair{"landsat09", "landsat09_1000_0200.jpg"}}) {
        // Both tiles, a level-3 one and a level-9 one, must decode to 2700 by 300 strips.
        auto tile = get(chain_path(type, id));
        ASSERT_EQ(tile.status, 200) << id;
        int w = 0, h = 0, depth = 0;
        ASSERT_TRUE(decode_size(tile.body, id, w, h, depth)) << id;
        EXPECT_EQ(w, 2700);
        EXPECT_EQ(h, 300);
    }
}

TEST_F(fresh_database, every_tile_kind_has_its_size_and_tiles_off_the_grid_are_missing) {
    auto& data = *sample_test::server().data;
    // A tile type and id with the width, height and bit depth it must decode to.
    struct size_case {
        std::string type, id;
        int width, height, depth;
    };
    // Level-0 tiles and the stars picture are 2700 by 1350, deeper levels 2700 by 300. Only the
    // cloud frame is 8-bit. The cloud and sst ids are the last frames the sample data lists.
    const std::vector<size_case> cases = {
        {"mv_500m", "mv0_000_00.jpg", 2700, 1350, 24},
        {"mvt_500m", "mvt0_000_00.jpg", 2700, 1350, 24},
        {"mvtb_500m", "mvtb0_000_00.jpg", 2700, 1350, 24},
        {"mv_500m", "mv1_008_01.jpg", 2700, 300, 24},
        {"mvt_500m", "mvt5_143_31.jpg", 2700, 300, 24},
        {"mvtb_500m", "mvtb4_050_11.jpg", 2700, 300, 24},
        {"landsat06", "landsat06_0287_0063.jpg", 2700, 300, 24},
        {"landsat10", "landsat10_4607_1023.jpg", 2700, 300, 24},
        {"nrt00", "nrt00_000_00.jpg", 2700, 1350, 24},
        {"nrt06", "nrt06_100_40.jpg", 2700, 300, 24},
        {"mv_500m", "mv0_stars.jpg", 2700, 1350, 24},
        {"clouds_500m", data.tiles().clouds().back().name, 2700, 1350, 8},
        {"sst", data.tiles().ssts().back().name, 2700, 1350, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.id);
        auto tile = get(chain_path(c.type, c.id));
        ASSERT_EQ(tile.status, 200);
        // Every tile must carry Last-Modified so a client can revalidate it.
        EXPECT_FALSE(tile.last_modified.empty());
        int w = 0, h = 0, depth = 0;
        ASSERT_TRUE(decode_size(tile.body, c.id, w, h, depth));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(depth, c.depth);
    }
    // None of these ids is held by the server for its type, so each must be 404.
    for (const auto& [type, id] :
         {std::pair{"mv_500m", "mv3_036_05.jpg"}, std::pair{"mv_500m", "mv3_000_08.jpg"},
          std::pair{"landsat10", "landsat10_4608_0000.jpg"}, std::pair{"nrt02", "nrt02_018_00.jpg"},
          std::pair{"mv_500m", "mv11_000_0000.jpg"}, std::pair{"sst", "sst_1999001.png"}})
        EXPECT_EQ(get(chain_path(type, id)).status, 404) << id;

    // The history lists name frames the server has; the imagery keeps its time from run to run.
    auto list = get(chain_path("clouds_500m", data.links().at("cloud_hist_list")));
    ASSERT_EQ(list.status, 200);
    // The first cloud frame the sample data holds must be named in the history list.
    EXPECT_NE(list.body.find(data.tiles().clouds().front().name), std::string::npos);
    auto sst_list = get(chain_path("sst", data.links().at("sst_hist_list")));
    EXPECT_NE(sst_list.body.find("<sst_hist>"), std::string::npos);
    // Asking again with the first reply's Last-Modified must give 304, so the tile's time did not
    // move between requests.
    auto first = get(chain_path("mv_500m", "mv2_005_01.jpg"));
    EXPECT_EQ(
        get(chain_path("mv_500m", "mv2_005_01.jpg"), "If-Modified-Since: " + first.last_modified).status,
        304);
}

TEST_F(fresh_database, forecasts_images_and_links_point_at_this_server) {
    auto& shared = sample_test::server();
    auto& data = *shared.data;
    const auto& points = data.documents().at("fcst_loc.xml");
    // find lands on the seven characters ccode=" and + 7 skips them; the value runs to the next
    // quote, so ccode="X1" yields X1.
    auto start = points.find("ccode=\"") + 7;
    std::string code = points.substr(start, points.find('"', start) - start);
    auto forecast = get(chain_path(data.links().at("forecast_base"), code));
    ASSERT_EQ(forecast.status, 200);
    std::size_t days = 0;
    // Counts "<day " openings, each search starting one past the previous hit; the forecast must
    // hold seven.
    for (std::size_t at = forecast.body.find("<day "); at != std::string::npos;
         at = forecast.body.find("<day ", at + 1))
        ++days;
    EXPECT_EQ(days, 7u);
    EXPECT_EQ(get(chain_path(data.links().at("forecast_base"), "F99999")).status, 404);

    // The prefixes clients build URLs from must name this server's base URL and image path.
    EXPECT_EQ(data.links().at("dbprefix_2.10"), shared.http->base_url());
    EXPECT_EQ(data.links().at("imgprefix_2.10"), shared.http->image_prefix());
    for (const char* link : {"quake_icons", "wind_titlebar", "sst_legend_eng", "checkbox_icn"}) {
        auto image = get("/media/images/" + data.links().at(link));
        EXPECT_EQ(image.status, 200) << link;
        EXPECT_FALSE(image.body.empty()) << link;
    }
    EXPECT_EQ(get("/media/images/buoys/SB01.jpg").status, 200);
    // Web pages and outside addresses in the data all point at this server.
    for (const auto& [id, value] : data.links())
        if (value.starts_with("http")) {
            EXPECT_TRUE(value.starts_with(shared.http->base_url())) << id;
        }
}

}  // namespace
