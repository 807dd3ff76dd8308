// Tile sets: rows answered through the band tree, slots and requests of the level bands, whole-globe and
// animation-frame nodes, and the sector trackers that choose each level's column pair.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/camera_state.h"
#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_set.h"
#include "foundation/db/database.h"
#include "imaging/offscreen_image.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

// The sets made here report to the fixture, as they report to their globe.
class tile_set_fixture : public ::testing::Test, public tile_router {
  protected:
    // The four router overrides only record what the sets ask for, so each test can check the
    // requests, cancels and requeues that followed its calls.
    void request_tile(const tile_address& a) override { requested_.push_back(a); }
    void cancel_tile_fetch(const std::string& id) override { cancelled_.push_back(id); }
    void requeue_overlay(const tile_image& t) override { requeued_.push_back(t.address); }
    // Answers from the file cache, the same store that file_cache_put fills in the cached-data
    // test.
    bool is_cached(const std::string& id) override { return file_cache_contains(id); }

    // The sets read texels by longitude from where the globe stands: at rest here, whatever a render before
    // this test left; the keeper puts it back after.
    void SetUp() override {
        // level_pair and level_offset are shared by every set, so each test starts with pair 0 and
        // offset 0 at every level, whatever an earlier render or test left there.
        for (int& p : level_pair)
            p = 0;
        for (int& o : level_offset)
            o = 0;
        // The cloud and sst offsets and the frame on show are shared too; zero shows frame 0 with
        // no shift in longitude.
        cloud_offset = sst_offset = cloud_frame = sst_frame = 0;
        // No overlay bits are asked for unless a test sets them; requested addresses carry these
        // flags.
        overlay_flags = 0;
    }
    // Destroying the sets takes each out of the key registry, as the registry test shows, so none
    // is left for the next test.
    void TearDown() override { sets_.clear(); }
    template <class T, class... Args>
    T& own(Args&&... args) {
        // The set lives on the heap behind its unique_ptr, so the returned reference stays valid
        // when sets_ grows.
        sets_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        // Only a set made without a parent gets the fixture as its router; bands made under a root
        // are not given one here.
        if (!sets_.back()->parent()) sets_.back()->set_router(*this);
        // The cast is exact because the object was just made as a T.
        return static_cast<T&>(*sets_.back());
    }
    // A decoded image of `rows` rows of `width` pixels at `depth` bits; pixel bytes count up from `seed`.
    tile_image image(tile_address address, int rows, int width = 2700, int depth = 16, int seed = 0) {
        // The blank image gets its rows, width and bit depth first; its pixels are then
        // overwritten below.
        auto picture = std::make_shared<offscreen_image>();
        picture->create_blank({width, rows}, depth, rgb_color{});
        std::uint8_t* pixels = picture->pixels();
        const std::size_t bytes =
            static_cast<std::size_t>(rows) * static_cast<std::size_t>(picture->row_bytes());
        // Every byte of every row, padding included, is filled with i * 3 + seed modulo 256, so
        // seed 7 gives 7, 10, 13, and two images of different seeds differ in their bytes.
        for (std::size_t i = 0; i < bytes; ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(seed));
        return tile_image(address, tile_pixels::of_image(picture));
    }
    static const std::uint8_t* pixels_of(const tile_image& tile) { return (*tile.decoded())->base; }
    // A 300-row, 2700-wide fine_base tile at the given level, column and band, as the slot cases
    // feed to a band.
    tile_image band_tile(int level, int column, int band) {
        return image(tile_address(tile_kind::fine_base, level, column, band, 2700, 300), 300);
    }

    view_state_kept view_state_;
    std::vector<std::unique_ptr<tile_set>> sets_;
    std::vector<tile_address> requested_;
    std::vector<tile_address> requeued_;
    std::vector<std::string> cancelled_;
};

using tile_sets = tile_set_fixture;

// Root, a level 1 band and a level 2 band beneath it; with no image loaded, every lookup ends at
// null_node.
TEST_F(tile_sets, rows_fall_back_through_the_tree) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band1 = own<tile_band>(1, tile_kind::base, 2, &root);
    auto& band2 = own<tile_band>(2, tile_kind::base, 5, &band1);
    EXPECT_EQ(root.node_for_row(0), &null_node);
    EXPECT_EQ(band2.node_for_row(band2.top()), &null_node);

    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350));
    ASSERT_EQ(root.rows().size(), 1350u);
    // The whole-globe rows are 1024 fine rows apart.
    EXPECT_EQ(band2.node_for_row(5 * 76800 + 3000), root.rows()[(5 * 76800 + 3000) / 1024]);
    // 1382399 / 1024 = 1349, the last of the 1350 rows.
    EXPECT_EQ(band1.node_for_row(1382399), root.rows()[1349]);
    EXPECT_EQ(root.children().size(), 1u);
    EXPECT_EQ(band1.children().size(), 1u);
    EXPECT_EQ(band2.parent(), &band1);
}

// The globe binds its rows band by band, finding the answering set once per band: every row must still get
// what node_for_row gives it, whichever level holds nodes.
TEST_F(tile_sets, a_row_lookup_answers_as_node_for_row_at_every_stage_of_loading) {
    // The lookup must agree with node_for_row before any image, after the root loads, and after
    // level 1 builds rows of its own.
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band1 = own<tile_band>(1, tile_kind::base, 2, &root);
    auto& band2 = own<tile_band>(2, tile_kind::base, 5, &band1);
    // The lookup's set names the level that answered; rows are sampled every 97 and at bottom - 1
    // so the band's last row is always checked.
    auto answers_as_node_for_row = [&](const tile_set& s, int top, int bottom, const tile_set* owner) {
        const row_lookup lookup = s.lookup_for_rows();
        EXPECT_EQ(lookup.set, owner);
        for (int y = top; y < bottom; y += 97)
            ASSERT_EQ(lookup(y), s.node_for_row(y)) << y;
        EXPECT_EQ(lookup(bottom - 1), s.node_for_row(bottom - 1));
    };
    const int top2 = band2.top(), bottom2 = band2.bottom();
    // Before the root holds rows nothing answers, so the owner is nullptr and the lookup gives
    // null_node.
    answers_as_node_for_row(band2, top2, bottom2, nullptr);
    EXPECT_EQ(band2.lookup_for_rows()(top2), &null_node);

    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350));
    answers_as_node_for_row(root, 0, 1382400, &root);
    answers_as_node_for_row(band2, top2, bottom2, &root);

    // Level 1 gets 300 nodes of its own; level 2 still has none and answers through them.
    const row_builder previous = get_row_builder(1);
    // The level 1 builder is swapped for one that makes 300 plain nodes and links them to the
    // root, and is put back straight after so later tests build with the usual one.
    set_row_builder(1, [](tile_set& set) {
        set.release_rows();
        for (int r = 0; r < 300; ++r)
            set.append_row(make_node<end_node>());
        set.relink_rows();
    });
    band1.build_row_nodes();
    set_row_builder(1, previous);
    ASSERT_EQ(band1.rows().size(), 300u);
    answers_as_node_for_row(band1, band1.top(), band1.bottom(), &band1);
    answers_as_node_for_row(band2, top2, bottom2, &band1);
    // band1 spans rows 307200 to 460800, so each of its 300 nodes covers 512 rows; band2's top
    // 384000 maps to node 150 and its row 460799 to node 299, so the two lookups must differ.
    EXPECT_NE(band2.lookup_for_rows()(top2), band2.lookup_for_rows()(bottom2 - 1));
}

TEST_F(tile_sets, a_destroyed_parent_leaves_no_dangling_forward) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350));
    // Made outside own so it outlives the root when sets_ is cleared.
    auto band = std::make_unique<tile_band>(1, tile_kind::base, 0, &root);
    const row_builder previous = get_row_builder(1);
    // A node that forwards everything, as one whose columns a longitude misses.
    set_row_builder(1, [](tile_set& set) {
        set.release_rows();
        set.append_row(make_node<end_node>());
        set.relink_rows();
    });
    band->build_row_nodes();
    set_row_builder(1, previous);
    // relink_rows points the band's only node at the parent row covering the band's first row,
    // root row 0 for band 0.
    ASSERT_EQ(band->rows()[0]->next_, root.rows()[0]);
    sets_.clear();
    EXPECT_EQ(band->parent(), nullptr);
    // After the root goes, the forward points at null_node rather than at a freed node, and the
    // band answers from its own row.
    EXPECT_EQ(band->rows()[0]->next_, &null_node);
    EXPECT_EQ(band->node_for_row(0), band->rows()[0]);
}

// A new whole-globe image (map style change, reload) frees the old rows: every band below, however deep and
// whether or not the bands between hold rows, must forward into the new ones.
TEST_F(tile_sets, a_rebuilt_whole_globe_image_relinks_every_level_below) {
    struct depth_case {
        const char* what;
        bool level1_rows;
    };
    // Both level builders are restored after each case so later tests build with the usual ones.
    const row_builder previous1 = get_row_builder(1), previous2 = get_row_builder(2);
    // Rows that forward everything to the coarser level, as rows whose columns a longitude misses.
    const row_builder forwarding = [](tile_set& set) {
        set.release_rows();
        set.append_row(make_node<end_node>());
        set.relink_rows();
    };
    for (const depth_case c :
         {depth_case{"level 1 with rows", true}, depth_case{"level 1 without rows", false}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh tree; the sets of the previous case are destroyed first.
        sets_.clear();
        auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
        auto& band1 = own<tile_band>(1, tile_kind::base, 0, &root);
        auto& band2 = own<tile_band>(2, tile_kind::base, 0, &band1);
        root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350));
        set_row_builder(1, forwarding);
        set_row_builder(2, forwarding);
        // Without level 1 rows, band2's nodes link past band1 straight to the root.
        if (c.level1_rows) band1.build_row_nodes();
        band2.build_row_nodes();
        set_row_builder(1, previous1);
        set_row_builder(2, previous2);

        // Seed 7 makes the new image's bytes differ from the first one, so a read from the old
        // rows would not match.
        root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350, 2700, 16, 7));
        const lookup_node* new_first_row = root.rows()[0];
        if (c.level1_rows) {
            // With level 1 rows the chain is band2 row, then band1 row, then the new root row.
            EXPECT_EQ(band1.rows()[0]->next_, new_first_row);
            EXPECT_EQ(band2.rows()[0]->next_, band1.rows()[0]);
        } else {
            EXPECT_EQ(band2.rows()[0]->next_, new_first_row);
        }
        // Read through the chain (a freed node here is what the address sanitizer reports).
        const lookup_node* node = band2.rows()[0];
        // The walk stops at the end of the chain or at the new root row; reaching the new row
        // proves no link still points into the freed list.
        while (node->next_ && node != new_first_row)
            node = node->next_;
        EXPECT_EQ(node, new_first_row);
        // With offset 0, fine longitude 5 * 1024 is texel 5 of root row 0 in the new image.
        EXPECT_EQ(node->lookup16(5 * 1024),
                  reinterpret_cast<const std::uint16_t*>(pixels_of(root.slot(0)))[5]);
    }
}

TEST_F(tile_sets, rows_outside_the_band_stay_inside_the_list) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350));
    // Row -5 and row 2764800 both give the last node, so an out-of-range row never indexes past
    // the list.
    EXPECT_EQ(root.node_for_row(-5), root.rows().back());
    EXPECT_EQ(root.node_for_row(1382400 * 2), root.rows().back());
}

TEST_F(tile_sets, register_by_key_and_leave_on_destruction) {
    auto& root = own<whole_globe_set>(tile_kind::near_real_time, 1382400);
    auto& band = own<tile_band>(6, tile_kind::near_real_time, 77, &root);
    auto& clouds = own<cloud_set>();
    // A set is found by a key made from its level and band; the cloud set has a fixed key.
    EXPECT_EQ(tile_set_for_key("nrt_0_0000"), &root);
    EXPECT_EQ(tile_set_for_key("nrt_6_0077"), &band);
    EXPECT_EQ(tile_set_for_key("clouds"), &clouds);
    // The two pops destroy clouds and then the band, the last two made; the root stays and loses
    // its only child.
    sets_.pop_back();
    sets_.pop_back();
    EXPECT_EQ(tile_set_for_key("nrt_6_0077"), nullptr);
    EXPECT_EQ(tile_set_for_key("clouds"), nullptr);
    EXPECT_TRUE(root.children().empty());
}

// A tile asked for and not yet arrived is not asked for again; one that could not be had may be.
TEST_F(tile_sets, a_tile_on_its_way_is_requested_once) {
    auto& root = own<whole_globe_set>(tile_kind::stars, 1350);
    root.request();
    root.request();
    ASSERT_EQ(requested_.size(), 1u);
    // Once a pending address is forgotten, as after a failed fetch, the next request asks again.
    root.forget_pending(requested_[0]);
    root.request();
    EXPECT_EQ(requested_.size(), 2u);
    root.tile_loaded(image(tile_address(tile_kind::stars, 0, 0, 0, 2700, 1350), 1350));
    root.request();
    EXPECT_EQ(requested_.size(), 2u) << "a held image is not asked for";
    root.reload();
    EXPECT_EQ(requested_.size(), 3u) << "a reload asks even while the image is held";
}

TEST_F(tile_sets, a_band_requests_the_columns_it_lacks) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(4, tile_kind::base, 9, &root);
    // 0x101 is copied into the overlay field of each requested address.
    overlay_flags = 0x101;
    // Level 4 has 16 columns, so pair 15 is columns 15 and 0, wrapping round.
    level_pair[4] = 15;
    band.request();
    EXPECT_TRUE(in_level_registry(4, &band));
    ASSERT_EQ(requested_.size(), 2u);
    EXPECT_EQ(requested_[0], tile_address(tile_kind::base, 4, 15, 9, 2700, 300, 0x101));
    EXPECT_EQ(requested_[1], tile_address(tile_kind::base, 4, 0, 9, 2700, 300, 0x101));
    EXPECT_EQ(band.pending().size(), 2u);

    band.tile_loaded(image(tile_address(tile_kind::base, 4, 15, 9, 2700, 300), 300));
    band.tile_loaded(image(tile_address(tile_kind::base, 4, 0, 9, 2700, 300), 300));
    EXPECT_TRUE(band.pending().empty());
    requested_.clear();
    band.request();
    EXPECT_TRUE(requested_.empty()) << "both columns of the pair are held";

    // Column 3 is outside the pair, yet request_tile still records it as pending; cancel_fetches
    // cancels it by its tile name and empties the pending list.
    band.request_tile(tile_address(tile_kind::base, 4, 3, 9, 2700, 300));
    band.cancel_fetches();
    EXPECT_EQ(cancelled_, std::vector<std::string>{"mv4_009_03.jpg"});
    EXPECT_TRUE(band.pending().empty());

    // Release leaves the level registry and drops the rows and both slots.
    band.release();
    EXPECT_FALSE(in_level_registry(4, &band));
    EXPECT_TRUE(band.rows().empty());
    EXPECT_EQ(band.slot(0).column_if_loaded(), -1);
    EXPECT_EQ(band.slot(1).column_if_loaded(), -1);
}

TEST_F(tile_sets, near_real_time_tiles_are_always_fetched_again) {
    auto& root = own<whole_globe_set>(tile_kind::near_real_time, 1382400);
    auto& band = own<tile_band>(1, tile_kind::near_real_time, 0, &root);
    band.request();
    ASSERT_EQ(requested_.size(), 2u);
    // Near-real-time addresses carry refresh set, so a cached copy is not taken as the tile.
    EXPECT_TRUE(requested_[0].refresh);
    // Level 1 pair 0, from SetUp, gives columns 0 and 1.
    EXPECT_EQ(requested_[0].column, 0);
    EXPECT_EQ(requested_[1].column, 1);
}

TEST_F(tile_sets, slots_follow_the_column_pair) {
    struct slot_case {
        std::vector<int> arrivals;  // columns, in order of arrival
        int first;
        int slot0;
        int slot1;
    };
    // Traced: {5, 6, 7} with first 6 stores 5 and 6 under pair (5, 6), then the pair becomes (6,
    // 7) and 7 takes slot 0 from column 5; {5, 5} puts the second 5 back in its own slot, leaving
    // slot 1 empty.
    const slot_case cases[] = {
        {{5, 6}, 5, 5, 6},    {{6, 5}, 5, 6, 5},
        {{5, 5}, 5, 5, -1},   {{7}, 5, -1, -1},  // a column outside the pair is not stored
        {{5, 6, 7}, 6, 7, 6},                    // the pair moved on: column 7 replaces the column outside it
        {{5, 6, 6}, 5, 5, 6},                    // a tile again replaces the slot of its own column
    };
    for (const slot_case& c : cases) {
        auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
        auto& band = own<tile_band>(5, tile_kind::fine_base, 1, &root);
        level_pair[5] = 5;
        for (std::size_t k = 0; k < c.arrivals.size(); ++k) {
            // The pair moves to first just before the last tile arrives, as a sector change would
            // between arrivals.
            if (k + 1 == c.arrivals.size()) level_pair[5] = c.first;
            band.tile_loaded(band_tile(5, c.arrivals[k], 1));
        }
        EXPECT_EQ(band.slot(0).column_if_loaded(), c.slot0);
        EXPECT_EQ(band.slot(1).column_if_loaded(), c.slot1);

        tile_image a;
        tile_image b;
        // Level 5 has 32 columns, so the second column wraps modulo 32; each output is loaded only
        // if a slot holds that column.
        band.take_images(c.first, (c.first + 1) % 32, a, b);
        EXPECT_EQ(a.column_if_loaded(), c.slot0 == c.first || c.slot1 == c.first ? c.first : -1);
        EXPECT_EQ(b.column_if_loaded(), c.slot0 == c.first + 1 || c.slot1 == c.first + 1 ? c.first + 1 : -1);
    }
}

TEST_F(tile_sets, a_late_tile_is_forgotten_and_rebuilds) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(3, tile_kind::base, 0, &root);
    int builds = 0;
    // The builder lambda captures nothing, so it reaches the local count through a static pointer.
    static int* counter = nullptr;
    counter = &builds;
    const row_builder previous = get_row_builder(3);
    set_row_builder(3, [](tile_set& set) {
        ++*counter;
        set.release_rows();
    });
    level_pair[3] = 2;
    // With pair 2 the band asks for columns 2 and 3.
    band.request();
    level_pair[3] = 4;
    // The pair is now (4, 5), so the arriving column 2 is dropped rather than stored; only column
    // 3 stays pending, and the rows are rebuilt once.
    band.tile_loaded(image(requested_[0], 300));
    EXPECT_EQ(band.slot(0).column_if_loaded(), -1);
    EXPECT_EQ(band.pending().size(), 1u);
    EXPECT_EQ(builds, 1);
    set_row_builder(3, previous);
}

TEST_F(tile_sets, cached_data_of_either_pair_column) {
    // The file cache lives in the database, so a temporary one with the schema is made first.
    test_support::temp_database database;
    create_schema(db::get_connection());
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(7, tile_kind::fine_base, 20, &root);
    // Level 7 has 128 columns, so pair 127 is columns 127 and 0.
    level_pair[7] = 127;
    EXPECT_FALSE(band.has_cached_data());
    std::istringstream tile("jpeg bytes");
    file_cache_put("landsat07_0020_0000.jpg", 2460000.5, tile);  // the second column of the pair (127, 0)
    EXPECT_TRUE(band.has_cached_data());
    level_pair[7] = 5;
    // Pair 5 is columns 5 and 6, neither of them cached.
    EXPECT_FALSE(band.has_cached_data());
    EXPECT_TRUE(root.has_cached_data());
}

TEST_F(tile_sets, whole_globe_rows_answer_every_longitude) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    root.request();
    ASSERT_EQ(requested_.size(), 1u);
    EXPECT_EQ(requested_[0], tile_address(tile_kind::base, 0, 0, 0, 2700, 1350));
    root.tile_loaded(image(requested_[0], 1350));
    EXPECT_TRUE(root.pending().empty());
    requested_.clear();
    root.request();
    EXPECT_TRUE(requested_.empty());
    root.reload();
    EXPECT_EQ(requested_.size(), 1u);

    // 2700 texels of 16 bits make 5400 bytes a row, so row 7 starts at byte 7 * 5400.
    const auto* row = reinterpret_cast<const std::uint16_t*>(pixels_of(root.slot(0)) + 7 * 5400);
    const lookup_node* node = root.rows()[7];
    // The whole-globe node ends the chain: it has no coarser level to forward to.
    EXPECT_EQ(node->next_, nullptr);
    // Each texel covers 1024 fine longitudes, so 0 and 1023 read texel 0, and 2764800 = 2700 *
    // 1024 wraps round to texel 0.
    EXPECT_EQ(node->lookup16(0), row[0]);
    EXPECT_EQ(node->lookup16(2764800), row[0]);
    EXPECT_EQ(node->lookup16(1023), row[0]);
    EXPECT_EQ(node->lookup16(1024 * 2699), row[2699]);
    // An offset of 2700 is a whole turn and changes nothing.
    level_offset[0] = 2700;
    EXPECT_EQ(node->lookup16(1024 * 5), row[5]);
    level_offset[0] = 2699;
    // With offset 2699, longitude 1024 is texel (1 + 2699) % 2700 = 0.
    EXPECT_EQ(node->lookup16(1024), row[0]);
    // -1 read as an unsigned 32-bit value and divided by 1024 gives 4194303; adding 2699 modulo
    // 2700 gives texel 1202.
    EXPECT_EQ(node->lookup16(-1), row[(4194303u + 2699u) % 2700u]);
}

TEST_F(tile_sets, a_whole_globe_image_of_the_wrong_shape_gives_no_rows) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    // A 1000-wide image and, below, an 8-bit one both give no rows, so lookups still end at
    // null_node.
    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350, 1000));
    EXPECT_TRUE(root.rows().empty());
    root.tile_loaded(image(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), 1350, 2700, 8));
    EXPECT_TRUE(root.rows().empty());
    EXPECT_EQ(root.node_for_row(0), &null_node);
}

TEST_F(tile_sets, cloud_frames_are_ready_by_the_history_span) {
    auto& clouds = own<cloud_set>();
    EXPECT_EQ(clouds.node_for_row(100), &null_node);
    tile_image frame0 = image(tile_address(tile_kind::clouds, "c0.jpg"), 1350, 2700, 8, 0);
    tile_image frame1 = image(tile_address(tile_kind::clouds, "c1.jpg"), 1350, 2700, 8, 1);
    int rows0 = 0, bytes0 = 0, rows1 = 0, bytes1 = 0;
    std::uint8_t* base0 = nullptr;
    std::uint8_t* base1 = nullptr;
    ASSERT_TRUE(frame0.image_info(rows0, bytes0, base0));
    ASSERT_TRUE(frame1.image_info(rows1, bytes1, base1));

    // With cloud_frames at 4 one built frame is not enough to be ready; at 1 it is.
    cloud_frames = 4;
    clouds.build_frame_rows(rows0, bytes0, base0, 0, 0, nullptr);
    EXPECT_EQ(clouds.rows().size(), 1350u);
    EXPECT_FALSE(clouds.frames_ready());
    cloud_frames = 1;
    clouds.build_frame_rows(rows0, bytes0, base0, 0, 0, nullptr);
    EXPECT_TRUE(clouds.frames_ready());

    clouds.build_frame_rows(rows0, bytes0, base0, rows1, bytes1, base1);
    ASSERT_EQ(clouds.rows().size(), 1350u);
    // Fine row 1382399 maps to cloud row 1349, the last.
    const lookup_node* node = clouds.node_for_row(1382399);
    EXPECT_EQ(node, clouds.rows()[1349]);
    // Cloud frames are 8-bit, 2700 bytes a row, so texel 10 of row 1349 is at 1349 * 2700 + 10.
    const std::size_t at = 1349 * 2700 + 10;
    EXPECT_EQ(node->lookup8(10 * 1024), base0[at]);
    // The node reads whichever frame cloud_frame shows, without a rebuild.
    cloud_frame = 1;
    EXPECT_EQ(node->lookup8(10 * 1024), base1[at]);
    // With offset 2690, texel 20 reads (20 + 2690) % 2700 = 10.
    cloud_offset = 2690;
    EXPECT_EQ(node->lookup8(20 * 1024), base1[1349 * 2700 + 10]);
    // A 16-bit read of the 8-bit cloud rows gives 0.
    EXPECT_EQ(node->lookup16(0), 0);

    // Without frame 0 no rows are built, even when frame 1 is given.
    clouds.build_frame_rows(0, 0, nullptr, rows1, bytes1, base1);
    EXPECT_TRUE(clouds.rows().empty());
}

// Frames of unequal height get nodes only for the rows both hold: a node reads either frame.
TEST_F(tile_sets, frame_nodes_stop_at_the_shorter_frame) {
    struct height_case {
        int rows0, rows1;
        std::size_t nodes;
    };
    // 40 and 25 rows give 25 nodes either way; with no second frame, all 30 rows of the first get
    // nodes.
    for (const height_case c : {height_case{40, 25, 25}, height_case{25, 40, 25}, height_case{30, 0, 30}}) {
        SCOPED_TRACE(testing::Message() << c.rows0 << " " << c.rows1);
        auto& sst = own<sst_set>();
        tile_image frame0 = image(tile_address(tile_kind::sst, "s0.png"), c.rows0, 2700, 16, 0);
        int r0 = 0, b0 = 0, r1 = 0, b1 = 0;
        std::uint8_t* p0 = nullptr;
        std::uint8_t* p1 = nullptr;
        frame0.image_info(r0, b0, p0);
        tile_image frame1;
        if (c.rows1 > 0) {
            frame1 = image(tile_address(tile_kind::sst, "s1.png"), c.rows1, 2700, 16, 3);
            frame1.image_info(r1, b1, p1);
        }
        // Row starts come from each frame's own bytes per row, which may differ between the
        // frames.
        sst.build_frame_rows(r0, b0, p0, r1, b1, p1);
        ASSERT_EQ(sst.rows().size(), c.nodes);
        // The last node reads the last row of the frame on show, within its buffer.
        const std::size_t last = c.nodes - 1;
        sst_frame = 0;
        EXPECT_EQ(sst.rows()[last]->lookup16(2699 * 1024),
                  reinterpret_cast<const std::uint16_t*>(p0 + last * static_cast<std::size_t>(b0))[2699]);
        if (p1) {
            sst_frame = 1;
            EXPECT_EQ(sst.rows()[last]->lookup16(2699 * 1024),
                      reinterpret_cast<const std::uint16_t*>(p1 + last * static_cast<std::size_t>(b1))[2699]);
        }
        sst_frame = 0;
        // The frame shown is reset and the set destroyed before the next height case.
        sets_.clear();
    }
}

TEST_F(tile_sets, sst_frames_answer_texels) {
    auto& sst = own<sst_set>();
    tile_image frame0 = image(tile_address(tile_kind::sst, "s0.png"), 1350, 2700, 16, 0);
    tile_image frame1 = image(tile_address(tile_kind::sst, "s1.png"), 1350, 2700, 16, 5);
    int r0 = 0, b0 = 0, r1 = 0, b1 = 0;
    std::uint8_t* p0 = nullptr;
    std::uint8_t* p1 = nullptr;
    frame0.image_info(r0, b0, p0);
    frame1.image_info(r1, b1, p1);
    sst.build_frame_rows(r0, b0, p0, r1, b1, p1);
    ASSERT_EQ(sst.rows().size(), 1350u);
    const auto* row0 = reinterpret_cast<const std::uint16_t*>(p0);
    const auto* row1 = reinterpret_cast<const std::uint16_t*>(p1);
    EXPECT_EQ(sst.rows()[0]->lookup16(2699 * 1024), row0[2699]);
    sst_frame = 1;
    EXPECT_EQ(sst.rows()[0]->lookup16(2699 * 1024), row1[2699]);
    // An 8-bit read of the 16-bit sst rows gives 0.
    EXPECT_EQ(sst.rows()[0]->lookup8(0), 0);
    // Rows too short for 2700 texels give no nodes.
    sst.build_frame_rows(r0, 2700, p0, 0, 0, nullptr);
    EXPECT_TRUE(sst.rows().empty());
}

TEST_F(tile_sets, latitude_range_of_bands) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(1, tile_kind::base, 4, &root);
    const latitude_span whole = root.latitude_range();
    // The whole globe spans pi from north pole pi / 2.
    EXPECT_FLOAT_EQ(whole.height, 3.14159265358979f);
    EXPECT_FLOAT_EQ(whole.north, 1.57079632679490f);
    const latitude_span middle = band.latitude_range();
    // 1382400 rows make 9 level 1 bands of 153600; band 4 is the middle one, pi / 9 high and
    // centred on the equator.
    EXPECT_FLOAT_EQ(middle.height, 3.14159265358979f / 9);
    EXPECT_NEAR(middle.north, 3.14159265358979f / 18, 1e-6);
    EXPECT_NEAR(middle.south, -3.14159265358979f / 18, 1e-6);
    EXPECT_EQ(band.top(), 4 * 153600);
    EXPECT_EQ(band.bottom(), 5 * 153600);
    int a = 7, b = 7;
    // zero_pair is checked only through the sum of the two values.
    band.zero_pair(a, b);
    EXPECT_EQ(a + b, 0);
}

TEST_F(tile_sets, overlays_refresh_by_what_is_burnt_in) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    tile_address address(tile_kind::base, 0, 0, 0, 2700, 1350);
    // The loaded image already has 0x1 applied.
    address.applied_overlays = 0x1;
    root.tile_loaded(image(address, 1350));
    overlay_flags = 0x1;
    root.refresh_overlays(false);
    EXPECT_TRUE(requested_.empty() && requeued_.empty());
    overlay_flags = 0x101;
    // 0x101 adds 0x100 to what is applied, so the held image is requeued with only 0x100 pending,
    // not fetched again.
    root.refresh_overlays(false);
    ASSERT_EQ(requeued_.size(), 1u);
    EXPECT_EQ(requeued_[0].pending_overlays, 0x100);
    overlay_flags = 0x100;
    // 0x100 drops the applied 0x1, so the tile is fetched afresh with nothing applied.
    root.refresh_overlays(false);
    ASSERT_EQ(requested_.size(), 1u);
    EXPECT_EQ(requested_[0].applied_overlays, 0);
    // Refreshing with true asks for the tile again with 0x100 pending.
    root.refresh_overlays(true);
    ASSERT_EQ(requested_.size(), 2u);
    EXPECT_EQ(requested_[1].pending_overlays, 0x100);
}

TEST_F(tile_sets, sector_changes_request_the_new_pair) {
    update_sectors(0.0f);
    EXPECT_EQ(level_pair[2], 1) << "rotation 0 holds the two columns either side of longitude 0";
    EXPECT_EQ(level_pair[10], 511);

    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(2, tile_kind::base, 0, &root);
    band.request();
    requested_.clear();

    // The offset is rotation * 2700 * 2 to the level: 0.25 * 2700 * 4 = 2700 at level 2; the third
    // argument makes this a quick render, which records the pair without asking.
    update_level_sector(2, 0.25f, 3);
    EXPECT_EQ(level_offset[2], 2700);
    EXPECT_EQ(level_pair[2], 2);
    EXPECT_TRUE(requested_.empty()) << "a quick render only records the pair";

    update_level_sector(2, 0.25f);
    EXPECT_TRUE(requested_.empty()) << "an unchanged pair asks nothing";
    // Pair 3 at level 2 is columns 3 and 0, four columns wrapping.
    update_level_sector(2, 0.5f);
    EXPECT_EQ(level_pair[2], 3);
    ASSERT_EQ(requested_.size(), 2u);
    EXPECT_EQ(requested_[0].column, 3);
    EXPECT_EQ(requested_[1].column, 0);

    // The pair changes as the offset passes the middle of a column.
    update_level_sector(3, 1349.0f / 21600);
    EXPECT_EQ(level_pair[3], 3);
    update_level_sector(3, 1350.0f / 21600);
    EXPECT_EQ(level_pair[3], 4);
    update_sectors(1.0f);
    // Rotation 1.0 gives 2700 * 1024 at level 10 and 2700 * 2 at level 1.
    EXPECT_EQ(level_offset[10], 2764800);
    EXPECT_EQ(level_offset[1], 5400);
    EXPECT_EQ(cloud_offset, 2700);
    EXPECT_EQ(level_pair[10], 511);
    // A negative rotation still leaves every pair within 0 to 2 to the level minus 1.
    update_sectors(-0.5f);
    for (int level = 2; level <= 10; ++level) {
        EXPECT_GE(level_pair[level], 0);
        EXPECT_LT(level_pair[level], 1 << level);
    }
}

}  // namespace
