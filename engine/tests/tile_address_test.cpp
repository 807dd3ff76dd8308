// Names, resource types, cache ids, formats, tile-set keys and extents derived from tile addresses.
#include <gtest/gtest.h>

#include <string>

#include "engine/tile_address.h"
#include "foundation/db/database.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "test_support/temp_database.h"

namespace {

// Each test gets a fresh schema holding the two history-list links, because tile_format compares
// cloud and sea-temperature names with those link values.
class tile_names : public ::testing::Test {
  protected:
    void SetUp() override {
        db::connection& conn = db::get_connection();
        create_schema(conn);
        conn.exec("insert into links values ('cloud_hist_list', 'clouds_list.xml')");
        conn.exec("insert into links values ('sst_hist_list', 'sst_list.xml')");
        load_links();
    }
    void TearDown() override {
        // map_style is process-wide and the name cases change it, so it goes back to 0 here before
        // the next test runs.
        map_style = 0;
        reset_links();
    }
    // Closes the connection this thread kept open from an earlier test, which would still answer for the
    // old file.
    test_support::temp_database database_;
};

TEST_F(tile_names, names_types_and_keys_by_kind) {
    struct name_case {
        tile_address address;
        int style;
        const char* type;
        const char* file;
        const char* cache_id;
        const char* key;
    };
    // Style 0, 1 and 2 give the base prefixes "mv", "mvt" and "mvtb", and style 3 gives no
    // resource at all while the key stays the same. In the base file name the level comes first,
    // then the row padded to 3 and the column padded to 2: level 5, column 31, row 143 gives
    // "mvtb5_143_31.jpg". The key keeps only the level and the row padded to 4, as in
    // "base_5_0143". Fine-base names pad both the row and the column to 4. Stars ignore the given
    // name, and kinds 6 and -1 give "unknown".
    const name_case cases[] = {
        {{tile_kind::base, 5, 31, 143, 2700, 300},
         2,
         "mvtb_500m",
         "mvtb5_143_31.jpg",
         "mvtb5_143_31.jpg",
         "base_5_0143"},
        {{tile_kind::base, 1, 0, 0, 2700, 300},
         0,
         "mv_500m",
         "mv1_000_00.jpg",
         "mv1_000_00.jpg",
         "base_1_0000"},
        {{tile_kind::base, 3, 5, 12, 2700, 300},
         0,
         "mv_500m",
         "mv3_012_05.jpg",
         "mv3_012_05.jpg",
         "base_3_0012"},
        {{tile_kind::base, 2, 1, 4, 2700, 300},
         1,
         "mvt_500m",
         "mvt2_004_01.jpg",
         "mvt2_004_01.jpg",
         "base_2_0004"},
        {{tile_kind::base, 2, 1, 4, 2700, 300}, 3, "", "", "", "base_2_0004"},
        {{tile_kind::near_real_time, 4, 15, 7, 2700, 300},
         0,
         "nrt04",
         "nrt04_007_15.jpg",
         "nrt04_007_15.jpg",
         "nrt_4_0007"},
        {{tile_kind::fine_base, 7, 1, 3, 2700, 300},
         2,
         "landsat07",
         "landsat07_0003_0001.jpg",
         "landsat07_0003_0001.jpg",
         "landsat_7_0003"},
        {{tile_kind::fine_base, 10, 1023, 4607, 2700, 300},
         0,
         "landsat10",
         "landsat10_4607_1023.jpg",
         "landsat10_4607_1023.jpg",
         "landsat_10_4607"},
        {{tile_kind::stars, "ignored"}, 0, "mv_500m", "mv0_stars.jpg", "mv0_stars.jpg", "mv0_stars.jpg"},
        {{tile_kind::clouds, "clouds_2024_5.jpg"},
         0,
         "clouds_500m",
         "clouds_2024_5.jpg",
         "clouds_2024_5.jpg",
         "clouds"},
        {{tile_kind::sst, "sst_1.png"}, 0, "sst", "sst_1.png", "sst_1.png", "sst"},
        {{static_cast<tile_kind>(6), 1, 0, 0, 0, 0}, 0, "", "", "", "unknown"},
        {{static_cast<tile_kind>(-1), 1, 0, 0, 0, 0}, 0, "", "", "", "unknown"},
    };
    for (const name_case& c : cases) {
        // The file alone does not tell the cases apart, because several of them have an empty one,
        // so the kind is added as a number.
        SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(static_cast<int>(c.address.kind)));
        map_style = c.style;
        const tile_resource resource = tile_resource_of(c.address);
        EXPECT_EQ(resource.type, c.type);
        EXPECT_EQ(resource.file_name, c.file);
        EXPECT_EQ(tile_cache_id(c.address), c.cache_id);
        EXPECT_EQ(tile_set_key(c.address), c.key);
        // The URL is expected to be exactly what resolve_resource builds for the same type and
        // file, and it must also carry resid= and type= with those values.
        const std::string url = fetch_tile_url(c.address, resolve_resource);
        if (*c.type) {
            std::string expected;
            std::string id;
            resolve_resource(c.type, c.file, expected, id);
            EXPECT_EQ(url, expected);
            EXPECT_NE(url.find(std::string("resid=") + c.file), std::string::npos) << url;
            EXPECT_NE(url.find(std::string("type=") + c.type), std::string::npos) << url;
        } else {
            // An empty type means no resource, so no URL is built.
            EXPECT_TRUE(url.empty());
        }
    }
}

// Fine-base cache ids stay the same under styles 0 and 2, while a base tile under style 2 takes
// the "mvtb" prefix.
TEST_F(tile_names, fine_base_names_ignore_the_map_style) {
    const tile_address address(tile_kind::fine_base, 8, 200, 1000, 2700, 300);
    map_style = 0;
    const std::string standard = tile_cache_id(address);
    map_style = 2;
    EXPECT_EQ(tile_cache_id(address), standard);
    const tile_address base(tile_kind::base, 4, 2, 3, 2700, 300);
    EXPECT_EQ(tile_cache_id(base), "mvtb4_003_02.jpg");
}

// A cloud or sea-temperature address whose name equals its own history-list link formats as xml.
// Other cloud names give jpg and other sea-temperature names give png, even the cloud list's name.
// Base tiles give jpg.
TEST_F(tile_names, formats_follow_the_history_list_links) {
    EXPECT_EQ(tile_format({tile_kind::clouds, "clouds_list.xml"}), "xml");
    EXPECT_EQ(tile_format({tile_kind::clouds, "cloud_1.jpg"}), "jpg");
    EXPECT_EQ(tile_format({tile_kind::sst, "sst_list.xml"}), "xml");
    EXPECT_EQ(tile_format({tile_kind::sst, "clouds_list.xml"}), "png");
    EXPECT_EQ(tile_format({tile_kind::base, 2, 0, 0, 0, 0}), "jpg");
}

// The key holds the level and the row but not the column, so neighbouring columns share a key and
// neighbouring rows do not.
TEST_F(tile_names, columns_share_a_tile_set_key) {
    EXPECT_EQ(tile_set_key({tile_kind::fine_base, 9, 17, 300, 2700, 300}),
              tile_set_key({tile_kind::fine_base, 9, 18, 300, 2700, 300}));
    EXPECT_NE(tile_set_key({tile_kind::fine_base, 9, 17, 300, 2700, 300}),
              tile_set_key({tile_kind::fine_base, 9, 17, 301, 2700, 300}));
}

TEST(tile_address, constructors_and_overlay_bookkeeping) {
    const tile_address blank;
    EXPECT_EQ(blank.kind, tile_kind::base);
    EXPECT_EQ(blank.level + blank.column + blank.row + blank.width + blank.height, 0);
    EXPECT_FALSE(blank.refresh);
    const tile_address named(tile_kind::clouds, "c.jpg");
    EXPECT_EQ(named.name, "c.jpg");
    EXPECT_EQ(named.pending_overlays, 0);
    // The last constructor argument becomes the pending overlay mask, and nothing counts as
    // applied yet.
    tile_address grid(tile_kind::base, 3, 1, 2, 2700, 300, 0x101);
    EXPECT_EQ(grid.applied_overlays, 0);
    EXPECT_EQ(grid.pending_overlays, 0x101);
    grid.commit_overlays();
    EXPECT_EQ(grid.applied_overlays, 0x101);
    EXPECT_EQ(grid.pending_overlays, 0);

    // A superset keeps what is burnt in and leaves only the new bits to do.
    EXPECT_TRUE(grid.add_overlays(0x10101));
    EXPECT_EQ(grid.applied_overlays, 0x101);
    EXPECT_EQ(grid.pending_overlays, 0x10000);
    // A mask without an applied bit needs a fresh decode.
    EXPECT_FALSE(grid.add_overlays(0x10001));
    EXPECT_EQ(grid.applied_overlays, 0);
    EXPECT_EQ(grid.pending_overlays, 0x10001);
}

TEST(tile_address, bounds_by_level_row_and_column) {
    struct bounds_case {
        tile_address address;
        double west, south, east, north;
    };
    // Row 0 is at the north. For levels 1 and up in these cases a tile spans 360/2^n degrees of
    // longitude and 180/(9·2^(n-1)) degrees of latitude. Level 3, column 5 gives 45 to 90; row 12
    // gives 90 - 12·5 = 30 down to 25. Level 10 has 1024 columns and 4608 rows, and its last tile
    // touches 180 E and 90 S.
    const bounds_case cases[] = {
        {{tile_kind::base, 0, 0, 0, 2700, 1350}, -180, -90, 180, 90},
        {{tile_kind::base, 1, 0, 0, 2700, 300}, -180, 70, 0, 90},
        {{tile_kind::base, 1, 1, 8, 2700, 300}, 0, -90, 180, -70},
        {{tile_kind::base, 3, 5, 12, 2700, 300}, 45, 25, 90, 30},
        {{tile_kind::fine_base, 10, 1023, 4607, 2700, 300}, 180 - 360.0 / 1024, -90, 180, -90 + 180.0 / 4608},
    };
    for (const bounds_case& c : cases) {
        const bounds b = tile_bounds(c.address);
        EXPECT_DOUBLE_EQ(b.min_x(), c.west);
        EXPECT_DOUBLE_EQ(b.min_y(), c.south);
        EXPECT_DOUBLE_EQ(b.max_x(), c.east);
        EXPECT_DOUBLE_EQ(b.max_y(), c.north);
        // tile_latitudes must give the same south and north edges as tile_bounds.
        const lat_lon latitudes = tile_latitudes(c.address);
        EXPECT_DOUBLE_EQ(latitudes.first, c.south);
        EXPECT_DOUBLE_EQ(latitudes.second, c.north);
    }
}

}  // namespace
