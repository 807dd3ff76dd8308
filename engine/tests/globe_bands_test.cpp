#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/globe.h"
#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "engine/tests/display_switches.h"
#include "engine/tests/view_state_kept.h"
#include "store/app_settings.h"
#include "test_support/globe_services.h"

namespace {

struct image16 {
    std::vector<std::uint16_t> texels;
    std::shared_ptr<tile_pixels> pixels = std::make_shared<tile_pixels>();
    image16(int width, int height, std::uint16_t value)
        : texels(static_cast<std::size_t>(width * height), value) {
        pixels->base = reinterpret_cast<std::uint8_t*>(texels.data());
        pixels->width = width;
        pixels->height = height;
        pixels->row_bytes = width * 2;
        pixels->depth = 16;
    }
};

// Records what the globe feeds its pipeline; the cache holds what the test says.
class recording_stages : public tile_stages {
  public:
    recording_stages(std::set<std::string>& cached, std::vector<std::string>& fetched,
                     std::vector<std::string>& loaded, std::vector<std::string>& cancelled)
        : cached_(cached), fetched_(fetched), loaded_(loaded), cancelled_(cancelled) {}
    bool is_cached(const std::string& id) override { return cached_.count(id) > 0; }
    void load_from_cache(const tile_address& a) override { loaded_.push_back(tile_cache_id(a)); }
    void fetch(const tile_address& a) override { fetched_.push_back(tile_cache_id(a)); }
    void requeue_overlay(const tile_image&) override {}
    void cancel_fetch(const std::string& id) override { cancelled_.push_back(id); }
    void deliver_to(std::function<void(const tile_image&)>) override {}

  private:
    std::set<std::string>& cached_;
    std::vector<std::string>& fetched_;
    std::vector<std::string>& loaded_;
    std::vector<std::string>& cancelled_;
};

class globe_bands : public ::testing::Test {
  protected:
    // Renders move the camera, the levels' offsets and the shading; later tests need them as they were.
    view_state_kept kept_;

    void SetUp() override {
        test_support::install_pyramid_row_builders();
        g_ = std::make_unique<globe>(
            std::make_unique<recording_stages>(cached_, fetched_, loaded_, cancelled_));
        deliver(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350), earth_.pixels);
    }
    void TearDown() override {
        g_.reset();
        for (int level = 1; level <= 10; ++level)
            level_pair[level] = 0;
    }
    void deliver(tile_address a, std::shared_ptr<tile_pixels> p) {
        g_->post_loaded_tile(tile_image(a, tile_image::decoded_image(p)));
        g_->on_arrival_timer();
    }
    std::vector<std::string> pending_ids() const {
        std::vector<std::string> ids;
        for (const auto& a : g_->pending_tiles())
            ids.push_back(tile_cache_id(a));
        return ids;
    }

    display_switches_off switches_;
    std::set<std::string> cached_;
    std::vector<std::string> fetched_, loaded_, cancelled_;
    image16 earth_{2700, 1350, 0x1111};
    std::unique_ptr<globe> g_;
};

TEST_F(globe_bands, band_tree_shape) {
    EXPECT_EQ(g_->base_band(1, 0).parent(), &g_->base_set());
    EXPECT_EQ(g_->base_band(10, 4607).parent(), &g_->base_band(9, 2303));
    EXPECT_EQ(g_->base_band(5, 143).kind(), tile_kind::base);
    EXPECT_EQ(g_->base_band(6, 0).kind(), tile_kind::fine_base);
    EXPECT_EQ(g_->nrt_band(6, 287).kind(), tile_kind::near_real_time);
    EXPECT_EQ(g_->nrt_band(1, 3).parent(), &g_->nrt_set());
    EXPECT_EQ(tile_set_for_key("landsat_10_4607"), &g_->base_band(10, 4607));
    EXPECT_EQ(tile_set_for_key("nrt_6_0287"), &g_->nrt_band(6, 287));
}

// The finest level whose texel rows are at least 3/4 of a view row: each halving of the altitude is one
// level finer.
TEST_F(globe_bands, level_choice_over_altitudes) {
    const std::pair<double, int> cases[] = {{0.6, 9}, {2, 8},   {4, 7},   {8, 6},   {16, 5},  {32, 4},
                                            {64, 3},  {128, 2}, {256, 1}, {512, 0}, {1600, 0}};
    for (auto [altitude, level] : cases) {
        g_->render(800, 600, 0, 0, altitude, 1, 0);
        visible_range range;
        EXPECT_EQ(g_->choose_level(range), level) << altitude;
        EXPECT_GT(range.north, 0) << altitude;
        EXPECT_LT(range.south, 0) << altitude;
    }
    // Looking at a pole takes the latitude range up to it.
    g_->render(800, 600, -1.5607, 0, 10, 1, 0);
    visible_range range;
    g_->choose_level(range);
    EXPECT_FLOAT_EQ(static_cast<float>(range.north), 1.5707964f);
}

// The pair of columns either side of the column edge nearest the view centre.
TEST_F(globe_bands, column_pairs_over_rotations) {
    struct pair_case {
        float turns;
        int level, first;
    };
    const pair_case cases[] = {
        {0, 2, 1},        {0, 3, 3},     {0, 10, 511},   {0.25f, 2, 2}, {0.25f, 3, 5}, {0.5f, 2, 3},
        {0.5f, 10, 1023}, {0.75f, 2, 0}, {0.999f, 2, 1}, {1, 2, 1},     {1, 10, 511},  {0.1f, 6, 37},
    };
    for (const auto& c : cases) {
        g_->set_rotation(c.turns);
        EXPECT_EQ(level_pair[c.level], c.first) << c.turns << " level " << c.level;
    }
}

TEST_F(globe_bands, requests_wait_for_the_connection_then_go_in_order) {
    fetched_.clear();
    g_->render(800, 600, 0, 0, 64, 1, 0);
    auto ids = pending_ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "mv0_000_00.jpg");  // the whole-globe base image was asked for first
    EXPECT_TRUE(std::count(ids.begin(), ids.end(), "mv3_017_03.jpg") > 0);
    EXPECT_TRUE(fetched_.empty());
    globe_on_connected(true);  // a lost connection changes nothing
    EXPECT_TRUE(fetched_.empty());
    globe_on_connected(false);
    EXPECT_EQ(fetched_, ids);
    EXPECT_TRUE(g_->pending_tiles().empty());
    EXPECT_TRUE(g_->connected());
    // Cached tiles go to the cache loader; near-real-time ones (refresh) are fetched as well.
    fetched_.clear();
    cached_ = {"x.jpg"};
    tile_address cached(tile_kind::clouds, "x.jpg");
    g_->request_tile(cached);
    EXPECT_EQ(loaded_.back(), "x.jpg");
    EXPECT_TRUE(fetched_.empty());
    cached.refresh = true;
    g_->request_tile(cached);
    EXPECT_EQ(fetched_.back(), "x.jpg");
}

// A map-style change reloads the whole-globe image and asks again for every band the view shows, in the
// new style; nothing of the old style stays bound.
TEST_F(globe_bands, reloading_the_base_imagery_asks_again_for_the_visible_bands) {
    g_->render(800, 600, 0, 0, 64, 1, 0);  // level 3 around the equator
    image16 tile(2700, 300, 0x2222);
    deliver(tile_address(tile_kind::base, 3, 3, 17, 2700, 300), tile.pixels);
    const int y = 17 * 38400 + 19200;  // the middle of the band
    ASSERT_FALSE(g_->base_band(3, 17).rows().empty());
    ASSERT_NE(g_->base_row(y).base_node, g_->base_set().node_for_row(y));
    globe_on_connected(false);
    fetched_.clear();
    g_->reload_base_imagery();
    EXPECT_TRUE(std::count(fetched_.begin(), fetched_.end(), "mv0_000_00.jpg") > 0);
    EXPECT_TRUE(std::count(fetched_.begin(), fetched_.end(), "mv3_017_03.jpg") > 0) << "the shown band again";
    EXPECT_TRUE(g_->base_band(3, 17).rows().empty());
    EXPECT_EQ(g_->base_row(y).base_node, g_->base_set().node_for_row(y));
}

// Styles chosen one after the other faster than their whole-globe images come: each change lets the image
// on its way go, and a style chosen again asks for its image again.
TEST_F(globe_bands, a_style_chosen_again_before_its_image_came_asks_for_it_again) {
    struct style_back {
        ~style_back() { map_style = 0; }
    } back;
    globe_on_connected(false);
    for (int style : {1, 0, 1}) {
        map_style = style;
        g_->reload_base_imagery();
    }
    EXPECT_EQ(std::count(fetched_.begin(), fetched_.end(), "mvt0_000_00.jpg"), 2);
    EXPECT_EQ(std::count(cancelled_.begin(), cancelled_.end(), "mvt0_000_00.jpg"), 1);
    EXPECT_EQ(std::count(cancelled_.begin(), cancelled_.end(), "mv0_000_00.jpg"), 1);
}

// Bands asked for but no longer in view (the camera moved on before they came) are let go: their downloads
// are cancelled, so they do not hold up the ones now shown.
TEST_F(globe_bands, bands_that_left_the_view_before_arriving_are_cancelled) {
    const std::vector<std::string>& cancelled = cancelled_;
    globe_on_connected(false);
    g_->render(800, 600, 0, 0, 64, 1, 0);  // level 3 around the equator
    ASSERT_TRUE(std::count(fetched_.begin(), fetched_.end(), "mv3_017_03.jpg") > 0);
    EXPECT_TRUE(cancelled.empty());
    g_->render(800, 600, -1.5607, 0, 64, 1, 0);  // the north pole
    EXPECT_TRUE(std::count(cancelled.begin(), cancelled.end(), "mv3_017_03.jpg") > 0);
    EXPECT_TRUE(std::count(cancelled.begin(), cancelled.end(), "mv0_000_00.jpg") == 0) << "always wanted";
    // Back at the equator the band is asked for afresh.
    fetched_.clear();
    g_->render(800, 600, 0, 0, 64, 1, 0);
    EXPECT_TRUE(std::count(fetched_.begin(), fetched_.end(), "mv3_017_03.jpg") > 0);
}

TEST_F(globe_bands, uncached_band_keeps_its_nearest_cached_ancestor) {
    cached_ = {"mv3_017_03.jpg"};
    level_pair[3] = 3;
    g_->render(800, 600, 0, 0, 2, 1, 0);  // level 8 around the equator, longitude 0
    auto ids = pending_ids();
    EXPECT_TRUE(std::count(loaded_.begin(), loaded_.end(), "mv3_017_03.jpg") > 0);
    EXPECT_TRUE(std::count(ids.begin(), ids.end(), "landsat08_0575_0127.jpg") > 0);
}

TEST_F(globe_bands, near_real_time_only_above_close_range) {
    show_nrtime = true;
    g_->render(800, 600, 0, 0, 4, 1, 0);
    for (const auto& id : pending_ids())
        EXPECT_NE(id.substr(0, 3), "nrt") << id;
    g_->render(800, 600, 0, 0, 64, 1, 0);
    auto ids = pending_ids();
    EXPECT_TRUE(std::count(ids.begin(), ids.end(), "nrt03_017_03.jpg") > 0);
}

TEST_F(globe_bands, quick_renders_defer_pair_requests) {
    g_->render(800, 600, 0, 0, 64, 1, 0);  // level 3 bands requested and registered
    std::size_t before = g_->pending_tiles().size();
    g_->render(800, 600, 0, 0, 64, 4, 0.25);  // the pair changes during a quick render
    EXPECT_EQ(g_->pending_tiles().size(), before);
    EXPECT_EQ(level_pair[3], 5);
    g_->render(800, 600, 0, 0, 64, 1, 0.25);
    EXPECT_GT(g_->pending_tiles().size(), before);
}

// Rows follow arrivals of every surface kind, fine base included, and fall back when bands are released.
TEST_F(globe_bands, fine_base_arrivals_rebind_rows_and_releases_unbind_them) {
    const int band = 2304;  // level 10 band at the equator
    const int y = band * 300 + 150;
    g_->set_rotation(0);  // pair (511, 512) either side of longitude 0
    ASSERT_EQ(level_pair[10], 511);
    image16 tile(2700, 300, 0x2222);
    deliver(tile_address(tile_kind::fine_base, 10, 511, band, 2700, 300), tile.pixels);
    const tile_band& b = g_->base_band(10, band);
    ASSERT_EQ(b.rows().size(), 300u);
    EXPECT_EQ(g_->base_row(y).base_node, b.node_for_row(y));
    EXPECT_EQ(g_->base_row(y).base_node->lookup16(1382400 - 10), 0x2222);
    // Far out, level 10 is no longer wanted: the band is released and its rows fall back to level 0.
    g_->render(800, 600, 0, 0, 1600, 1, 0);
    EXPECT_TRUE(b.rows().empty());
    EXPECT_EQ(g_->base_row(y).base_node, g_->base_set().node_for_row(y));
    EXPECT_EQ(g_->base_row(y).base_node->lookup16(1382400 - 10), 0x1111);
}

// A column that was in the pair before a pair change and arrives again (a refresh) goes back into its own
// slot, so the new column that follows still finds a free one.
TEST_F(globe_bands, refresh_after_a_pair_change_keeps_both_columns) {
    const int band = 17;  // level 3 band at the equator
    level_pair[3] = 1;
    image16 c1(2700, 300, 1), c2(2700, 300, 2), c3(2700, 300, 3);
    deliver(tile_address(tile_kind::base, 3, 1, band, 2700, 300), c1.pixels);
    deliver(tile_address(tile_kind::base, 3, 2, band, 2700, 300), c2.pixels);
    level_pair[3] = 2;  // pair (2, 3)
    deliver(tile_address(tile_kind::base, 3, 2, band, 2700, 300), c2.pixels);
    deliver(tile_address(tile_kind::base, 3, 3, band, 2700, 300), c3.pixels);
    const tile_band& b = g_->base_band(3, band);
    std::set<int> held{b.slot(0).column_if_loaded(), b.slot(1).column_if_loaded()};
    EXPECT_EQ(held, (std::set<int>{2, 3}));
}

void throwing_builder(tile_set& band) {
    band.release_rows();
    static const std::uint16_t row[2700] = {};
    band.append_row(make_node<row_node16>(row));
    throw std::bad_alloc();
}

// A build that fails half way leaves no finer node pointing at freed nodes and no row bound to them.
TEST_F(globe_bands, failed_build_relinks_children_and_rows) {
    const int band9 = 1152;
    level_pair[8] = 127;
    level_pair[9] = 255;
    image16 t8(2700, 300, 8), t9(2700, 300, 9);
    deliver(tile_address(tile_kind::fine_base, 8, 127, band9 / 2, 2700, 300), t8.pixels);
    deliver(tile_address(tile_kind::fine_base, 9, 255, band9, 2700, 300), t9.pixels);
    tile_band& b8 = g_->base_band(8, band9 / 2);
    tile_band& b9 = g_->base_band(9, band9);
    ASSERT_FALSE(b9.rows().empty());
    ASSERT_EQ(b9.rows()[0]->next_, b8.node_for_row(b9.top()));

    row_builder saved = get_row_builder(8);
    set_row_builder(8, &throwing_builder);
    deliver(tile_address(tile_kind::fine_base, 8, 128, band9 / 2, 2700, 300), t8.pixels);
    set_row_builder(8, saved);
    EXPECT_TRUE(b8.rows().empty());
    EXPECT_EQ(b9.rows()[0]->next_, b8.node_for_row(b9.top()));
    EXPECT_EQ(b9.rows()[0]->next_, g_->base_set().node_for_row(b9.top()));
    const int y = b8.top() + 10;
    EXPECT_EQ(g_->base_row(y).base_node, g_->base_band(10, y / 300).node_for_row(y));
    // Every row of the band still answers (through level 0 where nothing finer is held).
    EXPECT_EQ(g_->base_row(b8.bottom() - 1).base_node->lookup16(0), 0x1111);
}

TEST_F(globe_bands, stars_on_and_off) {
    EXPECT_FALSE(g_->stars_shown());
    g_->set_stars_visible(true);
    EXPECT_TRUE(g_->stars_shown());
    auto ids = pending_ids();
    EXPECT_TRUE(std::count(ids.begin(), ids.end(), "mv0_stars.jpg") > 0);
    image16 sky(2700, 1350, 0x0F0F);
    deliver(tile_address(tile_kind::stars, 0, 0, 0, 2700, 1350), sky.pixels);
    EXPECT_EQ(g_->star_row(10).base_node->lookup16(0), 0x0F0F);
    g_->set_stars_visible(false);
    EXPECT_EQ(g_->star_row(10).base_node, &null_node);
}

}  // namespace

namespace {

TEST_F(globe_bands, layer_frames_bind_and_unbind) {
    std::vector<std::uint8_t> cloud_bytes(2700 * 1350, 7);
    tile_pixels cloud{nullptr, cloud_bytes.data(), 2700, 1350, 2700, 8};
    const int y = fine_rows / 3;
    ASSERT_TRUE(g_->bind_frames(tile_kind::clouds, &cloud, nullptr));
    EXPECT_EQ(g_->cloud_node(y)->lookup8(1000), 7);
    g_->unbind_frames(tile_kind::clouds);
    EXPECT_EQ(g_->cloud_node(y)->lookup8(1000), 255);

    image16 sea(2700, 1350, 0x0505);
    ASSERT_TRUE(g_->bind_frames(tile_kind::sst, sea.pixels.get(), sea.pixels.get()));
    EXPECT_EQ(g_->sst_node(y)->lookup16(1000), 0x0505);
    // A frame of the wrong size or depth never gets nodes.
    tile_pixels narrow{nullptr, cloud_bytes.data(), 2000, 1350, 2000, 8};
    EXPECT_FALSE(g_->bind_frames(tile_kind::clouds, &narrow, nullptr));
    EXPECT_FALSE(g_->bind_frames(tile_kind::sst, &cloud, nullptr));
    EXPECT_EQ(g_->cloud_node(y)->lookup8(1000), 255);
    EXPECT_EQ(g_->sst_node(y)->lookup16(1000), 0x0505);
    g_->unbind_frames(tile_kind::sst);
    EXPECT_EQ(g_->sst_node(y), &null_node);

    // Each frame row serves the 1024 fine rows under it, from pole to pole.
    for (int r = 0; r < 1350; ++r)
        std::fill_n(cloud_bytes.begin() + r * 2700, 2700, static_cast<std::uint8_t>(r * 7));
    ASSERT_TRUE(g_->bind_frames(tile_kind::clouds, &cloud, nullptr));
    for (int row : {0, 1023, 1024, 700000, fine_rows - 1025, fine_rows - 1024, fine_rows - 1})
        EXPECT_EQ(g_->cloud_node(row)->lookup8(1000), static_cast<std::uint8_t>(row / 1024 * 7)) << row;
}

}  // namespace
