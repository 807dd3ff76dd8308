// Row-node builds of the level bands: which nodes a build makes from the tiles a band holds, how they
// chain to the parent band, how finer bands follow a rebuild, and what a failed allocation leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "engine/tile_set.h"
#include "imaging/offscreen_image.h"
#include "pyramid/row_builder.h"

namespace {

// Decoded 16-bit tiles whose texels differ from row to row and tile to tile.
class tile_factory {
  public:
    // A tile of `rows` rows of `width` texels.
    tile_image make(int level, int column, int band, int rows = 300, int width = 2700) {
        // The image is shared with the tile_pixels built from it, so the texel pointers that
        // row_of hands out stay valid while the tile lives.
        auto picture = std::make_shared<offscreen_image>();
        picture->create_blank({width, rows}, 16, rgb_color{});
        auto* texels = reinterpret_cast<std::uint16_t*>(picture->pixels());
        // Counts by row_bytes rather than width, so any padding at the end of a row is filled as
        // well.
        const std::size_t count =
            static_cast<std::size_t>(rows) * static_cast<std::size_t>(picture->row_bytes()) / 2;
        // i * 7 makes each texel differ from the one a row stride away, and adding the column
        // makes tiles of neighbouring columns differ by one at every texel.
        for (std::size_t i = 0; i < count; ++i)
            texels[i] = static_cast<std::uint16_t>(i * 7 + static_cast<std::size_t>(column));
        // The address always states 2700 by 300 whatever image is built, so the narrow and
        // unequal-geometry tests change only the image's own size.
        return tile_image(tile_address(tile_kind::fine_base, level, column, band, 2700, 300),
                          tile_pixels::of_image(picture));
    }
    // Reads row r through the decoded pixels' own row_bytes, the same stride the builder takes;
    // the tile must hold decoded pixels.
    static const std::uint16_t* row_of(const tile_image& tile, int r) {
        const tile_pixels& p = **tile.decoded();
        return reinterpret_cast<const std::uint16_t*>(p.base + static_cast<std::ptrdiff_t>(r) * p.row_bytes);
    }
};

// A parent that answers every row with its own node and remembers the rows it was asked for.
class recording_parent final : public tile_set {
  public:
    // A fine_base set with no parent of its own; it only stands in as the parent of the band under
    // test.
    recording_parent() : tile_set(tile_kind::fine_base, 0, nullptr) {}
    // Every row gets the same marker node, so each node's next can be compared with marker() while
    // asked_ keeps the order of the requests; asked_ is mutable because this override is const.
    lookup_node* node_for_row(int y) const override {
        asked_.push_back(y);
        return const_cast<end_node*>(&marker_);
    }
    lookup_node* marker() { return &marker_; }
    mutable std::vector<int> asked_;

  private:
    end_node marker_;
};

// Counts live node allocations and fails the allocation numbered `fail_at` (1-based; 0 never).
struct counting_allocator {
    // These counters are static and shared by every test, so SetUp resets them before each one.
    static inline int live = 0;
    static inline int made = 0;
    static inline int fail_at = 0;
    static void* allocate(std::size_t bytes) {
        // The check comes before made is increased, so with fail_at = made + 120 the next 119
        // allocations succeed and the 120th throws.
        if (fail_at != 0 && made + 1 == fail_at) throw std::bad_alloc();
        ++made;
        ++live;
        return ::operator new(bytes);
    }
    static void release(void* storage) noexcept {
        --live;
        ::operator delete(storage);
    }
};

class row_builder : public ::testing::Test {
  protected:
    // Builders are installed and counting is switched on before any band loads a tile; the
    // allocator that was set before is kept so TearDown can put it back.
    void SetUp() override {
        install_row_builders();
        counting_allocator::live = counting_allocator::made = counting_allocator::fail_at = 0;
        previous_ = set_node_allocator({&counting_allocator::allocate, &counting_allocator::release});
    }
    // The bands go first so their nodes are released before live is checked. level_pair and
    // level_offset are globals that the tests write, so they are cleared for the next test.
    void TearDown() override {
        bands_.clear();
        EXPECT_EQ(counting_allocator::live, 0) << "every node is released with its band";
        set_node_allocator(previous_);
        for (int& pair : level_pair)
            pair = 0;
        for (int& offset : level_offset)
            offset = 0;
    }
    // Keeps every band alive until TearDown in the order it was made, with parents ahead of
    // children.
    template <class T, class... Args>
    T& own(Args&&... args) {
        bands_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T&>(*bands_.back());
    }
    // A chain of bands from level 1 down to `level` holding fine row `row`, under a whole-globe root.
    std::vector<tile_band*> chain(int level, int row) {
        tile_set* parent = &own<whole_globe_set>(tile_kind::base, 1382400);
        std::vector<tile_band*> bands;
        for (int l = 1; l <= level; ++l) {
            auto& band = own<tile_band>(l, l <= 5 ? tile_kind::base : tile_kind::fine_base,
                                        row / level_band_height(l), parent);
            bands.push_back(&band);
            parent = &band;
        }
        return bands;
    }

    tile_factory tiles_;
    std::vector<std::unique_ptr<tile_set>> bands_;  // children after parents; destroyed in reverse
    node_allocator previous_{};

    // Pops from the back so that children are destroyed before their parents whenever bands_ still
    // holds bands.
    ~row_builder() override {
        while (!bands_.empty())
            bands_.pop_back();
    }
};

// Which row a node answers from at texel index i of its level, found through a lookup.
std::uint16_t texel_at(const lookup_node* node, int level, std::int64_t i) {
    // Turns a texel index of the level into a fine x by shifting left by 10 - level: at level 10 x
    // equals i, and at level 9 index 5401 becomes 10802.
    return node->lookup16(static_cast<std::int32_t>(i << (10 - level)));
}

// Each case loads the chosen tiles of one pair into a new band and checks edge texels and parent
// requests for sampled rows.
TEST_F(row_builder, builds_by_the_tiles_held) {
    struct build_case {
        int level;
        int first;  // level_pair
        bool with_first;
        bool with_second;
    };
    const build_case cases[] = {
        {2, 1, true, false},   {2, 1, false, true},    {2, 1, true, true},     {2, 3, true, true},
        {2, 3, false, true},   {9, 40, false, true},   {9, 511, true, true},   {9, 511, false, true},
        {9, 511, true, false}, {10, 1023, true, true}, {10, 700, true, false}, {10, 700, false, false},
        {1, 0, true, true},    {1, 0, false, true},
    };
    for (const build_case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " pair " + std::to_string(c.first) +
                     (c.with_first ? " first" : "") + (c.with_second ? " second" : ""));
        recording_parent& parent = own<recording_parent>();
        tile_band& band = own<tile_band>(c.level, tile_kind::fine_base, 5, &parent);
        // The builder reads level_pair[level] to choose its two columns, so it has to be set
        // before any tile is loaded.
        level_pair[c.level] = c.first;
        const int columns = 1 << c.level;
        const int first = c.level == 1 ? 0 : c.first;
        // The second column wraps: pair 511 at level 9 and pair 1023 at level 10 both end at
        // column 0.
        const int second = (first + 1) % columns;
        tile_image a = tiles_.make(c.level, first, 5);
        tile_image b = tiles_.make(c.level, second, 5);
        if (c.with_first) band.tile_loaded(a);
        if (c.with_second) band.tile_loaded(b);
        // With no tile loaded nothing triggers a build, so it is run directly to check the empty
        // result.
        if (!c.with_first && !c.with_second) band.build_row_nodes();
        const auto& rows = band.rows();
        if (!c.with_first && !c.with_second) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(band.node_for_row(band.top()), parent.marker())
                << "an empty band answers with its parent";
            continue;
        }
        ASSERT_EQ(rows.size(), 300u);
        for (int r : {0, 1, 150, 299}) {
            const lookup_node* node = rows[static_cast<std::size_t>(r)];
            const bool level_one_pair = c.level == 1 && c.with_first && c.with_second;
            // Only the level-1 pair holding both tiles has no next node; every other node chains
            // to the parent's node for its row.
            EXPECT_EQ(node->next_, level_one_pair ? nullptr : parent.marker());
            // Texel 9 of the first column and the last texel of the second check both ends of what
            // the node covers.
            const std::int64_t first_start = 2700LL * first;
            const std::int64_t second_start = 2700LL * second;
            if (c.with_first) {
                EXPECT_EQ(texel_at(node, c.level, first_start + 9), tile_factory::row_of(a, r)[9]);
            } else {
                // A column without a tile is forwarded to the parent's marker, which answers 0 in
                // these checks.
                EXPECT_EQ(texel_at(node, c.level, first_start + 9), 0) << "passed on to the parent's node";
            }
            if (c.with_second) {
                EXPECT_EQ(texel_at(node, c.level, second_start + 2699), tile_factory::row_of(b, r)[2699]);
            } else {
                EXPECT_EQ(texel_at(node, c.level, second_start + 2699), 0);
            }
        }
        // Node r asks the parent for top + r * band height / rows (none asked for the level-1 pair).
        if (!(c.level == 1 && c.with_first && c.with_second)) {
            // When both tiles load, the band builds once per tile, so the parent is asked 600
            // times; only the last 300 requests belong to the nodes that remain.
            ASSERT_GE(parent.asked_.size(), 300u);
            const std::vector<int> last(parent.asked_.end() - 300, parent.asked_.end());
            const int height = level_band_height(c.level);
            for (int r : {0, 1, 299})
                EXPECT_EQ(last[static_cast<std::size_t>(r)], band.top() + r * height / 300);
        }
    }
}

// first_rows lists the rows asked for the first image rows, relative to the band's top.
TEST_F(row_builder, asks_the_parent_for_the_row_each_image_row_starts_at) {
    struct rows_case {
        int level;
        int band;
        int rows;
        std::vector<int> first_rows;  // of the first nodes, relative to top
    };
    // With 7 image rows each step is a seventh of the band height, floored per row, so at level 8
    // the gaps run 171, 171, 172, 171, 172, 171.
    const rows_case cases[] = {
        {9, 5, 300, {0, 2, 4}},
        {8, 0, 7, {0, 171, 342, 514, 685, 857, 1028}},
        {9, 0, 7, {0, 85, 171, 257, 342, 428, 514}},
        {10, 3, 150, {0, 2, 4}},
        {10, 3, 300, {0, 1, 2}},
        {3, 1, 300, {0, 128, 256}},
    };
    for (const rows_case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " rows " + std::to_string(c.rows));
        recording_parent& parent = own<recording_parent>();
        tile_band& band = own<tile_band>(c.level, tile_kind::fine_base, c.band, &parent);
        // Only column 0 is loaded, so every node is a single-column node, made once per image row.
        band.tile_loaded(tiles_.make(c.level, 0, c.band, c.rows));
        ASSERT_EQ(band.rows().size(), static_cast<std::size_t>(c.rows));
        ASSERT_EQ(parent.asked_.size(), static_cast<std::size_t>(c.rows));
        for (std::size_t r = 0; r < c.first_rows.size(); ++r)
            EXPECT_EQ(parent.asked_[r], band.top() + c.first_rows[r]);
        if (c.rows == 300 && c.level == 9) {
            // This is top + 299 * height / 300 for band 5 of level 9.
            EXPECT_EQ(parent.asked_.back(), 3598);
        }
    }
}

TEST_F(row_builder, unusable_images_give_no_nodes) {
    recording_parent& parent = own<recording_parent>();
    tile_band& band = own<tile_band>(10, tile_kind::fine_base, 0, &parent);
    // A width of 100 fails the 2700-texel check in rows_of, so the build makes no nodes.
    band.tile_loaded(tiles_.make(10, 0, 0, 300, 100));  // too narrow for a node's 2700 texels
    EXPECT_TRUE(band.rows().empty());
    auto deep = std::make_shared<offscreen_image>();
    // The image is the right size but has 32 bits per texel.
    deep->create_blank({2700, 300}, 32, rgb_color{});
    band.tile_loaded(
        tile_image(tile_address(tile_kind::fine_base, 10, 0, 0, 2700, 300), tile_pixels::of_image(deep)));
    EXPECT_TRUE(band.rows().empty()) << "only 16-bit texels are read";
    band.tile_loaded(tile_image(tile_address(tile_kind::fine_base, 10, 0, 0, 2700, 300),
                                tile_image::encoded_file(std::make_shared<const std::string>("jpeg"))));
    EXPECT_TRUE(band.rows().empty()) << "an undecoded tile has no rows";
}

// Two tiles whose widths, and so strides, differ: each row pointer has to advance by its own
// tile's stride.
TEST_F(row_builder, tiles_of_unequal_geometry_keep_their_own_rows) {
    recording_parent& parent = own<recording_parent>();
    tile_band& band = own<tile_band>(10, tile_kind::fine_base, 0, &parent);
    level_pair[10] = 4;
    tile_image a = tiles_.make(10, 4, 0, 300, 2700);
    tile_image b = tiles_.make(10, 5, 0, 200, 2800);
    ASSERT_NE((*a.decoded())->row_bytes, (*b.decoded())->row_bytes);
    band.tile_loaded(a);
    band.tile_loaded(b);
    // min(300, 200) rows are built, so no node points past the end of the 200-row tile.
    ASSERT_EQ(band.rows().size(), 200u) << "the shorter tile sets the row count";
    for (int r : {0, 1, 199}) {
        // At level 10 x is the texel index itself, so 2700 * 4 + 3 is texel 3 of column 4.
        EXPECT_EQ(band.rows()[static_cast<std::size_t>(r)]->lookup16(2700 * 4 + 3),
                  tile_factory::row_of(a, r)[3]);
        EXPECT_EQ(band.rows()[static_cast<std::size_t>(r)]->lookup16(2700 * 5 + 2699),
                  tile_factory::row_of(b, r)[2699]);
    }
}

// Pair 10 at level 6 covers columns 10 and 11; live counts the allocator's outstanding nodes.
TEST_F(row_builder, a_rebuild_replaces_the_list) {
    recording_parent& parent = own<recording_parent>();
    tile_band& band = own<tile_band>(6, tile_kind::fine_base, 2, &parent);
    level_pair[6] = 10;
    band.tile_loaded(tiles_.make(6, 11, 2));
    EXPECT_EQ(band.rows().size(), 300u);
    // Column 11 alone gives one single-column node per row.
    EXPECT_EQ(counting_allocator::live, 300);
    band.tile_loaded(tiles_.make(6, 10, 2));
    EXPECT_EQ(band.rows().size(), 300u);
    // The old nodes are released before the new ones are made, so live never holds both lists.
    EXPECT_EQ(counting_allocator::live, 300) << "single-column nodes gave way to pair nodes";
    band.build_row_nodes();
    // Rebuilding with the same tiles also leaves exactly one list.
    EXPECT_EQ(counting_allocator::live, 300);
    // The globe turned on: the held columns are outside the new pair and give no nodes.
    level_pair[6] = 20;
    // The new pair covers columns 20 and 21, and the tile loaded now is column 40.
    band.tile_loaded(tiles_.make(6, 40, 2));
    EXPECT_TRUE(band.rows().empty());
    EXPECT_EQ(counting_allocator::live, 0);
    EXPECT_TRUE(band.pending().empty());
}

TEST_F(row_builder, children_follow_a_parent_rebuild) {
    // The chain holds levels 1 to 3 around fine row 38400 * 5 + 10; only levels 2 and 3 get tiles.
    const std::vector<tile_band*> bands = chain(3, 38400 * 5 + 10);
    tile_band& parent = *bands[1];  // level 2
    tile_band& child = *bands[2];   // level 3
    child.tile_loaded(tiles_.make(3, 0, child.band()));
    ASSERT_EQ(child.rows().size(), 300u);
    EXPECT_EQ(child.rows()[0]->next_, &null_node) << "no band above holds nodes";

    // level_pair[2] = 0 makes column 0 part of the level-2 pair.
    level_pair[2] = 0;
    parent.tile_loaded(tiles_.make(2, 0, parent.band()));
    ASSERT_EQ(parent.rows().size(), 300u);
    // The level-3 band is the odd half of its parent: node r chains to the parent's node 150 + r / 2.
    ASSERT_EQ(child.band() % 2, 1);
    // For example, child row 3 chains to parent row 151: each parent row spans two child rows, and
    // the child covers the parent's second half.
    for (int r : {0, 1, 2, 299})
        EXPECT_EQ(child.rows()[static_cast<std::size_t>(r)]->next_,
                  parent.rows()[static_cast<std::size_t>(150 + r / 2)])
            << r;

    // Releasing the parent drops its nodes, and the child's nodes are linked again to what the
    // chain above offers.
    parent.release();
    EXPECT_TRUE(parent.rows().empty());
    for (int r : {0, 299})
        EXPECT_EQ(child.rows()[static_cast<std::size_t>(r)]->next_, &null_node)
            << "relinked past the released band";
}

TEST_F(row_builder, a_failed_allocation_leaves_a_valid_band) {
    // The chain holds levels 1 to 4 around fine row 19200 * 8; the level-4 child is loaded first
    // so it already has nodes when the parent rebuilds.
    const std::vector<tile_band*> bands = chain(4, 19200 * 8);
    tile_band& parent = *bands[2];  // level 3
    tile_band& child = *bands[3];   // level 4
    level_pair[3] = 0;
    level_pair[4] = 0;
    child.tile_loaded(tiles_.make(4, 0, child.band()));
    parent.tile_loaded(tiles_.make(3, 0, parent.band()));
    ASSERT_EQ(parent.rows().size(), 300u);
    ASSERT_EQ(child.rows()[0]->next_, parent.rows()[0]);

    // The rebuild first releases the parent's 300 single-column nodes, then makes pair nodes until
    // the 120th allocation throws.
    counting_allocator::fail_at = counting_allocator::made + 120;
    EXPECT_THROW(parent.tile_loaded(tiles_.make(3, 1, parent.band())), std::bad_alloc);
    counting_allocator::fail_at = 0;
    const auto& rows = parent.rows();
    ASSERT_EQ(rows.size(), 119u) << "nodes made before the failure stay with the band";
    for (const lookup_node* node : rows)
        EXPECT_NE(node, nullptr);
    // 119 parent pair nodes plus the child's 300 nodes; the released parent nodes are no longer
    // counted.
    EXPECT_EQ(counting_allocator::live, 119 + 300);
    // The children were relinked to the nodes that exist now.
    for (int r = 0; r < 300; ++r) {
        // This is the row the builder asks for child node r, so it compares each next pointer with
        // the parent's answer after the failed build.
        const int y = child.top() + r * child.band_height() / 300;
        ASSERT_EQ(child.rows()[static_cast<std::size_t>(r)]->next_, parent.node_for_row(y)) << r;
    }
    child.rows()[299]->lookup16(0);  // reaches only live nodes (checked by the address sanitizer)
}

// A level-1 band has only columns 0 and 1, each in its own slot.
TEST_F(row_builder, level_one_bands_keep_each_tile_in_its_own_slot) {
    auto& root = own<whole_globe_set>(tile_kind::base, 1382400);
    auto& band = own<tile_band>(1, tile_kind::base, 3, &root);
    band.tile_loaded(tiles_.make(1, 1, 3));
    EXPECT_EQ(band.slot(1).column_if_loaded(), 1);
    EXPECT_EQ(band.slot(0).column_if_loaded(), -1);
    // The out-of-range column leaves slot 0 empty, and the nodes built from column 1 stay in
    // place.
    band.tile_loaded(tiles_.make(1, 7, 3));  // no such column at level 1
    EXPECT_EQ(band.slot(0).column_if_loaded(), -1);
    EXPECT_EQ(band.rows().size(), 300u);
}

}  // namespace
