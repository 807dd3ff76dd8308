// Texel lookups of the row nodes of levels 1 to 10 (and of the level-0 rows they end at): which row and
// texel answers a fine longitude, and which longitudes go on to the coarser node unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "pyramid/node_factory.h"

namespace {

// No stored texel can equal this value: the first row holds 0 to 2699 and the second at most
// second_mark | 2699. A result equal to it therefore means the lookup was forwarded.
constexpr std::uint16_t forwarded = 0xFFFF;
// Bit 14 sets second-row texels apart from first-row ones; the 0x3FFF mask below strips it again.
constexpr std::uint16_t second_mark = 0x4000;

// Stands for the coarser node: remembers the x it was asked with.
class recording_node final : public lookup_node {
  public:
    // Has no next node of its own; it records the last x and the number of calls, which are
    // mutable because lookup16 is const.
    recording_node() : lookup_node(nullptr) {}
    std::uint16_t lookup16(std::int32_t x) const override {
        last_x_ = x;
        ++calls_;
        return forwarded;
    }
    mutable std::int32_t last_x_ = -1;
    mutable int calls_ = 0;
};

// Two tile rows of exactly 2700 texels (so a sanitizer catches any read past them); texel i of the first
// row holds i, of the second row second_mark | i.
struct tile_rows {
    // Sized exactly 2700, so a read one texel past either row leaves the allocation.
    std::vector<std::uint16_t> first = std::vector<std::uint16_t>(2700);
    std::vector<std::uint16_t> second = std::vector<std::uint16_t>(2700);
    tile_rows() {
        for (std::size_t i = 0; i < 2700; ++i) {
            first[i] = static_cast<std::uint16_t>(i);
            second[i] = static_cast<std::uint16_t>(second_mark | i);
        }
    }
};

enum class kind { single, pair };
enum class from { first, second, next };

// column is the pair's first column for pair cases; offset is written to level_offset[level];
// expected names the row the answer comes from.
struct lookup_case {
    int level;
    kind node_kind;
    int column;
    int offset;
    std::int32_t x;
    from expected;
    int index;  // texel index in the expected row
};

// Releases the node at the end of its scope, so each loop iteration frees the node it made.
struct node_guard {
    lookup_node* node;
    ~node_guard() { release_node(node); }
};

// Single nodes read only the first row; pair nodes read the first row for column and the second
// row for the column after it.
lookup_node* make(int level, kind k, int column, lookup_node* next, const tile_rows& rows) {
    return k == kind::single
               ? new_column_node(level, column, next, rows.first.data())
               : new_column_pair_node(level, column, next, rows.first.data(), rows.second.data());
}

std::string describe(const lookup_case& c) {
    return "level " + std::to_string(c.level) + (c.node_kind == kind::single ? " column " : " pair ") +
           std::to_string(c.column) + " offset " + std::to_string(c.offset) + " x " + std::to_string(c.x);
}

// level_offset is global, so offsets left by a failed case are cleared before the next test.
class row_node_lookup : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int& offset : level_offset)
            offset = 0;
    }
};

TEST_F(row_node_lookup, answers_and_forwards_by_table) {
    // Each expectation follows i = ((x >> (10 - level)) + offset) mod (2700 << level), with column
    // i / 2700 and index i % 2700. For level 9, column 511, offset 1382399 and x 2764799: 1382399
    // + 1382399 = 2764798, which is 1382398 after the remainder, so texel 2698 of column 511.
    const lookup_case cases[] = {
        // Level 1: columns 0 and 1 and the whole-turn pair; 512 fine units per texel.
        {1, kind::single, 0, 0, 0, from::first, 0},
        {1, kind::single, 0, 0, 2700 * 512, from::next, 0},
        {1, kind::single, 1, 0, 2700 * 512, from::first, 0},
        {1, kind::pair, 0, 5399, 0, from::second, 2699},
        {1, kind::pair, 0, 5399, 511, from::second, 2699},
        {1, kind::pair, 0, 5399, 512, from::first, 0},
        {1, kind::pair, 0, 0, 2764800, from::first, 0},
        // Level 2: period 10800, shift 8.
        {2, kind::single, 0, 0, 691199, from::first, 2699},
        {2, kind::single, 0, 0, 691200, from::next, 0},
        {2, kind::single, 1, 0, 691200, from::first, 0},
        {2, kind::single, 0, 0, 0, from::first, 0},
        {2, kind::single, 0, 0, 255, from::first, 0},
        {2, kind::single, 0, 0, 256, from::first, 1},
        {2, kind::single, 0, 10800, 0, from::first, 0},
        {2, kind::single, 3, 0, 0, from::next, 0},
        {2, kind::single, 3, 0, 691200, from::next, 0},
        {2, kind::single, 3, 0, 1382400, from::next, 0},
        {2, kind::single, 3, 0, 2073600, from::first, 0},
        {2, kind::pair, 3, 0, 0, from::second, 0},
        {2, kind::pair, 3, 0, 2764799, from::first, 2699},
        {2, kind::pair, 3, 0, 691200, from::next, 0},
        {2, kind::pair, 3, 10800, 2764800, from::second, 0},
        // Level 7: the last column and the wrapping pair (127, 0); 8 fine units per texel.
        {7, kind::single, 0, 0, 2699 * 8, from::first, 2699},
        {7, kind::single, 127, 0, 342900 * 8, from::first, 0},
        {7, kind::single, 127, 0, 345599 * 8 + 7, from::first, 2699},
        {7, kind::pair, 127, 0, 0, from::second, 0},
        {7, kind::pair, 127, 0, 2699 * 8, from::second, 2699},
        {7, kind::pair, 127, 0, 342900 * 8, from::first, 0},
        {7, kind::pair, 127, 0, 2700 * 8, from::next, 0},
        {7, kind::pair, 127, 0, 342899 * 8, from::next, 0},
        // Level 8: the wrapping pair (255, 0), the pair (254, 255) and the pair (0, 1).
        {8, kind::pair, 255, 0, 0, from::second, 0},
        {8, kind::pair, 255, 0, 2699 * 4, from::second, 2699},
        {8, kind::pair, 255, 0, 688500 * 4, from::first, 0},
        {8, kind::pair, 255, 0, 691199 * 4, from::first, 2699},
        {8, kind::pair, 254, 0, 685800 * 4, from::first, 0},
        {8, kind::pair, 254, 0, 691199 * 4, from::second, 2699},
        {8, kind::pair, 254, 0, 685799 * 4, from::next, 0},
        {8, kind::pair, 0, 0, 5399 * 4, from::second, 2699},
        {8, kind::pair, 0, 0, 5400 * 4, from::next, 0},
        {8, kind::pair, 0, 0, 691199 * 4, from::next, 0},
        // Level 9: period 1382400, shift 1.
        {9, kind::single, 0, 0, 0, from::first, 0},
        {9, kind::single, 0, 0, 1, from::first, 0},
        {9, kind::single, 0, 0, 2764800, from::first, 0},
        {9, kind::single, 0, 123, 0, from::first, 123},
        {9, kind::single, 0, 123, 2764800, from::first, 123},
        {9, kind::single, 185, 0, 1000000, from::first, 500},
        {9, kind::single, 186, 0, 1000000, from::next, 0},
        {9, kind::single, 0, 0, 5399, from::first, 2699},
        {9, kind::single, 1, 0, 5400, from::first, 0},
        {9, kind::single, 1, 0, 5401, from::first, 0},
        {9, kind::single, 0, 0, 5401, from::next, 0},
        {9, kind::single, 511, 0, 2764799, from::first, 2699},
        {9, kind::single, 511, 1382399, 2764799, from::first, 2698},
        {9, kind::single, 0, 1382399, 2, from::first, 0},
        {9, kind::single, 511, 1382399, 1, from::first, 2699},
        {9, kind::single, 185, 1382400, 1000000, from::first, 500},
        {9, kind::pair, 0, 0, 0, from::first, 0},
        {9, kind::pair, 0, 0, 5399, from::first, 2699},
        {9, kind::pair, 0, 0, 5400, from::second, 0},
        {9, kind::pair, 0, 0, 10799, from::second, 2699},
        {9, kind::pair, 0, 0, 10800, from::next, 0},
        {9, kind::pair, 511, 0, 0, from::second, 0},
        {9, kind::pair, 511, 0, 5399, from::second, 2699},
        {9, kind::pair, 511, 0, 2759400, from::first, 0},
        {9, kind::pair, 511, 0, 2764799, from::first, 2699},
        {9, kind::pair, 511, 0, 5400, from::next, 0},
        {9, kind::pair, 511, 0, 2759398, from::next, 0},
        {9, kind::pair, 511, 1382399, 1, from::first, 2699},
        {9, kind::pair, 511, 1382399, 2, from::second, 0},
        {9, kind::pair, 511, 0, 2764800, from::second, 0},
        {9, kind::pair, 255, 0, 1377000, from::first, 0},
        {9, kind::pair, 255, 0, 1382400, from::second, 0},
        {9, kind::pair, 255, 0, 1387800, from::next, 0},
        // Level 10: one fine unit per texel.
        {10, kind::single, 0, 0, 0, from::first, 0},
        {10, kind::single, 0, 0, 2699, from::first, 2699},
        {10, kind::single, 0, 0, 2700, from::next, 0},
        {10, kind::single, 1, 0, 2700, from::first, 0},
        {10, kind::single, 0, 0, 2764800, from::first, 0},
        {10, kind::single, 1023, 0, 2762100, from::first, 0},
        {10, kind::single, 1022, 0, 2762100, from::next, 0},
        {10, kind::single, 511, 0, 1382399, from::first, 2699},
        {10, kind::single, 512, 0, 1382400, from::first, 0},
        {10, kind::single, 0, 2764700, 100, from::first, 0},
        {10, kind::single, 0, 2764800, 0, from::first, 0},
        {10, kind::single, 0, 2764800, 2764800, from::first, 0},
        {10, kind::single, 0, 1350, 0, from::first, 1350},
        {10, kind::single, 1, 1350, 0, from::next, 0},
        {10, kind::pair, 0, 0, 2699, from::first, 2699},
        {10, kind::pair, 0, 0, 2700, from::second, 0},
        {10, kind::pair, 0, 0, 5399, from::second, 2699},
        {10, kind::pair, 0, 0, 5400, from::next, 0},
        {10, kind::pair, 5, 100, 13400, from::first, 0},
        {10, kind::pair, 5, 100, 16099, from::first, 2699},
        {10, kind::pair, 5, 100, 16100, from::second, 0},
        {10, kind::pair, 5, 100, 18799, from::second, 2699},
        {10, kind::pair, 5, 100, 18800, from::next, 0},
        {10, kind::pair, 255, 0, 688500, from::first, 0},
        {10, kind::pair, 255, 0, 691200, from::second, 0},
        {10, kind::pair, 511, 0, 1382399, from::first, 2699},
        {10, kind::pair, 511, 0, 1382400, from::second, 0},
        {10, kind::pair, 512, 0, 1382400, from::first, 0},
        {10, kind::pair, 512, 0, 1385099, from::first, 2699},
        {10, kind::pair, 512, 0, 1385100, from::second, 0},
        {10, kind::pair, 512, 0, 1387799, from::second, 2699},
        {10, kind::pair, 512, 0, 1382399, from::next, 0},
        {10, kind::pair, 512, 0, 1387800, from::next, 0},
        {10, kind::pair, 1023, 0, 2762100, from::first, 0},
        {10, kind::pair, 1023, 0, 2764799, from::first, 2699},
        {10, kind::pair, 1023, 0, 0, from::second, 0},
        {10, kind::pair, 1023, 0, 2764800, from::second, 0},
        {10, kind::pair, 1023, 0, 2762099, from::next, 0},
        {10, kind::pair, 1023, 0, 2700, from::next, 0},
        {10, kind::pair, 1023, 1000, 2764000, from::second, 200},
        {10, kind::pair, 512, 1000, 2764000, from::next, 0},
        {10, kind::pair, 1023, 2764800, 2762100, from::first, 0},
    };
    // One pair of rows serves every case, since the nodes only read them.
    const tile_rows rows;
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(describe(c));
        level_offset[c.level] = c.offset;
        // A fresh coarser node per case, so calls_ and last_x_ show only this case's lookup.
        recording_node next;
        // The node has to be released before `next` goes out of scope, so the guard is declared
        // after it.
        node_guard node{make(c.level, c.node_kind, c.column, &next, rows)};
        const std::uint16_t answer = node.node->lookup16(c.x);
        switch (c.expected) {
            case from::first:
                EXPECT_EQ(answer, c.index);
                EXPECT_EQ(next.calls_, 0);
                break;
            case from::second:
                EXPECT_EQ(answer, second_mark | c.index);
                EXPECT_EQ(next.calls_, 0);
                break;
            case from::next:
                EXPECT_EQ(answer, forwarded);
                EXPECT_EQ(next.calls_, 1);
                EXPECT_EQ(next.last_x_, c.x) << "a forward carries the caller's x";
                break;
        }
        // These nodes hold 16-bit texels; every case expects their 8-bit lookup to answer 0.
        EXPECT_EQ(node.node->lookup8(c.x), 0);
        level_offset[c.level] = 0;
    }
}

// Entry B of every level's tables must make the node of column B: its own columns are answered at both
// edges and the columns either side are passed on with the original x, low bits included.
TEST_F(row_node_lookup, every_factory_entry_answers_its_own_columns) {
    const tile_rows rows;
    recording_node next;
    for (int level = 1; level <= 10; ++level) {
        const int shift = 10 - level;
        // period is the level's texel count around the globe, 2700 per column.
        const std::uint32_t period = 2700u << level;
        const int columns = 1 << level;
        const std::int32_t low_bits = (1 << shift) - 1;
        // Brings any texel index, even a negative one, into [0, period) before shifting. The low
        // bits are all set, so the node has to drop them. At level 8, index -1 becomes x = (period
        // - 1) * 4 + 3.
        auto x_of = [&](std::int64_t i) {
            return static_cast<std::int32_t>((((i % period) + period) % period) << shift) | low_bits;
        };
        auto expect_answer = [&](lookup_node* node, std::int64_t i, std::uint16_t texel) {
            next.calls_ = 0;
            EXPECT_EQ(node->lookup16(x_of(i)), texel) << "level " << level << " texel index " << i;
            EXPECT_EQ(next.calls_, 0);
        };
        auto expect_forward = [&](lookup_node* node, std::int64_t i) {
            next.calls_ = 0;
            EXPECT_EQ(node->lookup16(x_of(i)), forwarded) << "level " << level << " texel index " << i;
            EXPECT_EQ(next.calls_, 1);
            EXPECT_EQ(next.last_x_, x_of(i));
        };
        // Every table entry is built once and probed at both ends of its own column and one texel
        // outside each end.
        for (int column = 0; column < columns; ++column) {
            SCOPED_TRACE("level " + std::to_string(level) + " column " + std::to_string(column));
            const std::int64_t start = 2700LL * column;
            node_guard single{new_column_node(level, column, &next, rows.first.data())};
            expect_answer(single.node, start, 0);
            expect_answer(single.node, start + 2699, 2699);
            // For column 0, start - 1 wraps to the last texel of the last column, so the wrap is
            // checked too.
            expect_forward(single.node, start - 1);
            expect_forward(single.node, start + 2700);
            if (level == 1 && column == 1) continue;  // level 1 has the one pair (0, 1)
            node_guard pair{
                new_column_pair_node(level, column, &next, rows.first.data(), rows.second.data())};
            // The pair's second column wraps to 0 after the last column.
            const std::int64_t second_start = 2700LL * ((column + 1) % columns);
            expect_answer(pair.node, start, 0);
            expect_answer(pair.node, start + 2699, 2699);
            expect_answer(pair.node, second_start, second_mark);
            expect_answer(pair.node, second_start + 2699, second_mark | 2699);
            // At level 1 the two columns make up the whole period, so the texels on either side
            // belong to the pair itself and are not forwarded.
            if (level > 1) {
                expect_forward(pair.node, start - 1);
                expect_forward(pair.node, second_start + 2700);
            }
        }
    }
}

// A next of null is safe only because this pair never forwards; the loop checks that over the
// whole fine range.
TEST_F(row_node_lookup, level_one_pair_never_asks_next) {
    const tile_rows rows;
    node_guard pair{new_column_pair_node(1, 0, nullptr, rows.first.data(), rows.second.data())};
    EXPECT_EQ(pair.node->next_, nullptr);
    for (std::int32_t x = 0; x <= 2764800; x += 4099) {
        const std::uint16_t texel = pair.node->lookup16(x);
        // Level 1 shifts by 9 and has a period of 5400; the first 2700 indices come from the first
        // row, the rest from the second.
        const std::uint32_t i = (static_cast<std::uint32_t>(x) >> 9) % 5400;
        EXPECT_EQ(texel, i < 2700 ? i : (second_mark | (i - 2700))) << x;
    }
}

TEST_F(row_node_lookup, texels_come_back_as_stored) {
    std::vector<std::uint16_t> row(2700);
    // The bytes are copied in and compared as bytes, so the check holds on either byte order.
    const unsigned char stored[2] = {0x7F, 0xE0};
    std::memcpy(&row[17], stored, 2);
    node_guard node{new_column_node(10, 0, &null_node, row.data())};
    const std::uint16_t answer = node.node->lookup16(17);
    unsigned char bytes[2];
    std::memcpy(bytes, &answer, 2);
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0xE0);
}

TEST_F(row_node_lookup, a_chain_ending_at_null_node_answers_zero) {
    const tile_rows rows;
    // The coarse node covers level-9 column 3 and ends at null_node; the fine node covers level-10
    // column 7 and forwards everything else to it.
    node_guard coarse{new_column_node(9, 3, &null_node, rows.first.data())};
    node_guard fine{new_column_node(10, 7, coarse.node, rows.first.data())};
    EXPECT_EQ(fine.node->lookup16(2700 * 7 + 5), 5);
    // At level 10 this x is index 16218, which lies in column 6 and is forwarded; level 9 shifts
    // it by 1 to 8109, texel 9 of column 3.
    EXPECT_EQ(fine.node->lookup16(2 * (2700 * 3 + 9)), 9) << "level 9 applies its own shift to the same x";
    // x 0 is column 0 at both levels, so it falls through to null_node.
    EXPECT_EQ(fine.node->lookup16(0), 0);
    EXPECT_EQ(null_node.lookup16(1234), 0);
    EXPECT_EQ(null_node.lookup8(1234), 0);
}

// Inputs outside the renderer's range still read inside the row (the rows are exactly 2700 texels, so an
// overrun would be caught by the address sanitizer).
TEST_F(row_node_lookup, any_input_reads_inside_the_row) {
    const tile_rows rows;
    const std::int32_t xs[] = {-1, -2764800, INT32_MIN, INT32_MAX, 2764801, 5529600};
    const int offsets[] = {0, -1, INT32_MIN, INT32_MAX, 2764800};
    for (int level : {1, 5, 9, 10}) {
        const int last = (1 << level) - 1;
        // The last column and the pair ending at it, which wraps to column 0, are where an index
        // off by one would run past the row.
        node_guard single{new_column_node(level, last, &null_node, rows.first.data())};
        node_guard pair{new_column_pair_node(level, level == 1 ? 0 : last, &null_node, rows.first.data(),
                                             rows.second.data())};
        for (int offset : offsets) {
            level_offset[level] = offset;
            for (std::int32_t x : xs) {
                const std::uint16_t a = single.node->lookup16(x);
                const std::uint16_t b = pair.node->lookup16(x);
                // The mask strips second_mark; forwarded lookups end at null_node and answer 0,
                // which also passes.
                EXPECT_LT(a & 0x3FFF, 2700);
                EXPECT_LT(b & 0x3FFF, 2700);
            }
        }
        level_offset[level] = 0;
    }
}

// The lookups reduce the sum of texel and offset into the period without a division wherever they can. The
// answers must stay those of the exact remainder for every input: inside the renderer's range (sums up to
// two whole periods) and outside it, at the sums where one subtraction is no longer enough and the pair
// across longitude 0 answers from its second column.
std::vector<std::int64_t> edge_inputs(std::int64_t period, int shift) {
    // Fine x values at column and period edges, plus negatives and the int32 extremes.
    std::vector<std::int64_t> xs = {0,         1,       255,     256,     511,      512,      1023,
                                    1024,      2699,    2700,    691199,  691200,   1382399,  1382400,
                                    2762099,   2762100, 2764799, 2764800, 2764801,  5529599,  5529600,
                                    INT32_MAX, -1,      -2,      -1024,   -2764800, INT32_MIN};
    // Texel parts near one and two periods and a column past them; with the offsets below they give sums
    // up to three periods and a column.
    for (std::int64_t turns : {1, 2})
        for (std::int64_t d : {-2701, -2700, -1, 0, 1, 2699, 2700, 2701})
            xs.push_back(((turns * period + d) << shift) | ((1 << shift) - 1));
    // Each added value shifts back to turns * period + d; with the offsets from edge_offsets the
    // sums reach three periods and a column.
    return xs;
}

std::vector<std::int64_t> edge_offsets(std::int64_t period) {
    // Offsets just below, at and above zero and one, two and three periods, plus -1 and the int32
    // extremes.
    return {0,          1,        2699,       2700,           period / 2, period - 2701, period - 2700,
            period - 1, period,   period + 1, 2 * period - 1, 2 * period, 3 * period,    -1,
            INT32_MIN,  INT32_MAX};
}

// Owns the nodes of one test.
struct node_list {
    // Copying is deleted so two lists can never release the same raw pointers.
    std::vector<lookup_node*> nodes;
    node_list() = default;
    node_list(const node_list&) = delete;
    node_list& operator=(const node_list&) = delete;
    ~node_list() {
        for (lookup_node* node : nodes)
            release_node(node);
    }
};

// Each input's answer is compared with a reference remainder that has no shortcuts.
TEST_F(row_node_lookup, answers_follow_the_exact_remainder_for_every_input) {
    const tile_rows rows;
    recording_node next;
    for (int level = 1; level <= 10; ++level) {
        const int shift = 10 - level;
        const std::uint32_t period = 2700u << level;
        const int columns = 1 << level;
        node_list singles;
        node_list pairs;
        std::vector<int> pair_columns;
        // Both ends, the middle and the wrapping last column. At level 1 these repeat columns 0
        // and 1, so single nodes are checked twice there.
        const int chosen[] = {0, 1, columns / 2, columns - 2, columns - 1};
        for (int column : chosen) {
            singles.nodes.push_back(new_column_node(level, column, &next, rows.first.data()));
            if (level == 1 && column != 0) continue;  // level 1 has the one pair (0, 1)
            pairs.nodes.push_back(
                new_column_pair_node(level, column, &next, rows.first.data(), rows.second.data()));
            pair_columns.push_back(column);
        }
        for (std::int64_t offset : edge_offsets(period)) {
            // Every offset from edge_offsets fits in an int, the largest being 3 * period at level
            // 10, 8294400.
            level_offset[level] = static_cast<int>(offset);
            for (std::int64_t wide_x : edge_inputs(period, shift)) {
                // Values that do not fit in int32 are skipped, since lookup16 takes an int32.
                if (wide_x < INT32_MIN || wide_x > INT32_MAX) continue;
                const auto x = static_cast<std::int32_t>(wide_x);
                // The sum is taken in uint32, so a negative x or offset wraps modulo 2^32 first.
                // At level 10, x = -1 with offset 0 gives 4294967295 % 2764800 = 1232895, texel
                // 1695 of column 456.
                const std::uint32_t i =
                    ((static_cast<std::uint32_t>(x) >> shift) + static_cast<std::uint32_t>(offset)) % period;
                const int column = static_cast<int>(i / 2700);
                const std::uint16_t in_column = static_cast<std::uint16_t>(i % 2700);
                const std::string where = "level " + std::to_string(level) + " offset " +
                                          std::to_string(offset) + " x " + std::to_string(x);
                for (std::size_t n = 0; n < singles.nodes.size(); ++n) {
                    // A single node answers only its own column and forwards everything else.
                    const std::uint16_t expected = column == chosen[n] ? in_column : forwarded;
                    EXPECT_EQ(singles.nodes[n]->lookup16(x), expected) << where << " column " << chosen[n];
                }
                for (std::size_t n = 0; n < pairs.nodes.size(); ++n) {
                    const int first = pair_columns[n];
                    const int second = (first + 1) % columns;
                    // The column after first wraps, so pair columns - 1 answers column 0 from its
                    // second row.
                    const std::uint16_t expected = column == first    ? in_column
                                                   : column == second ? second_mark | in_column
                                                                      : forwarded;
                    EXPECT_EQ(pairs.nodes[n]->lookup16(x), expected) << where << " pair " << first;
                }
            }
        }
        // Reset before the next level, because each level has its own offset slot.
        level_offset[level] = 0;
    }
}

TEST_F(row_node_lookup, level_zero_rows_follow_the_exact_remainder_for_every_input) {
    const tile_rows rows;
    // Two frames, each one row of 2700 16-bit texels; frame 0 copies the first row and frame 1 the
    // second, with a byte stride of 2 * 2700.
    std::vector<std::uint8_t> frames(2 * 2 * 2700);
    for (std::size_t t = 0; t < 2700; ++t) {
        std::memcpy(&frames[2 * t], &rows.first[t], 2);
        std::memcpy(&frames[2 * (2700 + t)], &rows.second[t], 2);
    }
    node_guard whole{make_node<row_node16>(rows.first.data())};
    node_guard sst{make_node<frame_row_node16>(frames.data(), std::ptrdiff_t{2 * 2700})};
    node_guard cloud{make_node<frame_row_node8>(frames.data(), std::ptrdiff_t{2 * 2700})};
    // Level 0 has a period of 2700 and a shift of 10; all three offsets are set alike so one
    // reference index serves every node.
    for (std::int64_t offset : edge_offsets(2700)) {
        level_offset[0] = static_cast<int>(offset);
        sst_offset = static_cast<int>(offset);
        cloud_offset = static_cast<int>(offset);
        for (std::int64_t wide_x : edge_inputs(2700, 10)) {
            if (wide_x < INT32_MIN || wide_x > INT32_MAX) continue;
            const auto x = static_cast<std::int32_t>(wide_x);
            const std::uint32_t i =
                ((static_cast<std::uint32_t>(x) >> 10) + static_cast<std::uint32_t>(offset)) % 2700u;
            const std::string where = "offset " + std::to_string(offset) + " x " + std::to_string(x);
            EXPECT_EQ(whole.node->lookup16(x), rows.first[i]) << where;
            for (int frame : {0, 1}) {
                sst_frame = frame;
                cloud_frame = frame;
                // The 16-bit frame node reads texel i of the frame that sst_frame chooses.
                const std::uint16_t texel = frame == 0 ? rows.first[i] : rows.second[i];
                EXPECT_EQ(sst.node->lookup16(x), texel) << where << " frame " << frame;
                // The 8-bit node is expected to read byte i of the chosen frame, starting at frame
                // * 5400.
                EXPECT_EQ(cloud.node->lookup8(x), frames[static_cast<std::size_t>(frame * 2 * 2700) + i])
                    << where << " frame " << frame;
            }
        }
    }
    // Offsets and frames are globals, so they are set back to 0 for the tests that follow.
    level_offset[0] = sst_offset = cloud_offset = 0;
    sst_frame = cloud_frame = 0;
}

}  // namespace
