// Cost of one texel lookup through the row-node chain: answered by the first (level-10) node, by a level-8
// node after two forwards, and by the level-0 row after a forward through every level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "pyramid/node_factory.h"

namespace {

struct chain {
    std::vector<std::uint16_t> texels = std::vector<std::uint16_t>(tile_row_texels * 2);
    std::vector<lookup_node*> nodes;  // coarsest first
    lookup_node* head = nullptr;
    int visited = 0;  // nodes a lookup passes through, the answering one included

    ~chain() {
        for (lookup_node* node : nodes)
            release_node(node);
    }
    void add(lookup_node* node) {
        nodes.push_back(node);
        head = node;
    }
};

// A level-10 pair over columns 1000 and 1001; every x falls in it.
void answered_at_level_10(chain& c) {
    c.add(new_column_node(9, 0, &null_node, c.texels.data()));
    c.add(new_column_pair_node(10, 1000, c.nodes.back(), c.texels.data(), c.texels.data() + tile_row_texels));
    c.visited = 1;
}

// Level 10 and 9 hold other columns, so level 8 answers.
void answered_at_level_8(chain& c) {
    c.add(new_column_pair_node(8, 0, &null_node, c.texels.data(), c.texels.data() + tile_row_texels));
    c.add(new_column_pair_node(9, 100, c.nodes.back(), c.texels.data(), c.texels.data() + tile_row_texels));
    c.add(new_column_pair_node(10, 1000, c.nodes.back(), c.texels.data(), c.texels.data() + tile_row_texels));
    c.visited = 3;
}

// Every level from 10 to 1 holds only its last column, which no x of the first half turn reaches.
void answered_at_level_0(chain& c) {
    c.add(make_node<row_node16>(c.texels.data()));
    for (int level = 1; level <= 10; ++level)
        c.add(new_column_node(level, (1 << level) - 1, c.nodes.back(), c.texels.data()));
    c.visited = 11;
}

std::vector<std::int32_t> longitudes(std::int32_t low, std::int32_t high, bool sorted) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::int32_t> pick(low, high - 1);
    std::vector<std::int32_t> xs(4096);
    for (std::int32_t& x : xs)
        x = pick(random);
    if (sorted) std::sort(xs.begin(), xs.end());
    return xs;
}

// The timed loop, as the renderer's texel fetch runs it: one lookup16 on the row's node per sample. Kept
// in a function of its own that starts a 64-byte line of code, so that the loop's cost does not change with
// whatever code the compiler happens to place before it.
[[gnu::noinline, gnu::aligned(64)]] unsigned sum_lookups(const lookup_node* head,
                                                         const std::vector<std::int32_t>& xs) {
    unsigned sum = 0;
    for (std::int32_t x : xs)
        sum += head->lookup16(x);
    return sum;
}

void run(benchmark::State& state, void (*setup)(chain&), std::int32_t low, std::int32_t high) {
    chain c;
    setup(c);
    level_offset[8] = 1000;
    level_offset[9] = 2000;
    level_offset[10] = 0;
    const std::vector<std::int32_t> xs = longitudes(low, high, state.range(0) != 0);
    const lookup_node* head = c.head;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum_lookups(head, xs));
    const double lookups = static_cast<double>(state.iterations()) * static_cast<double>(xs.size());
    state.counters["ns_per_lookup"] =
        benchmark::Counter(lookups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_node"] =
        benchmark::Counter(lookups * c.visited, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) ? "sorted x" : "random x");
    for (int& offset : level_offset)
        offset = 0;
}

void level_10(benchmark::State& state) {
    run(state, answered_at_level_10, tile_row_texels * 1000, tile_row_texels * 1002);
}
// Level 8 with offset 1000 holds texels 0 to 5399 for x from 0 to 4 * 4400.
void level_8(benchmark::State& state) {
    run(state, answered_at_level_8, 0, 4 * 4400);
}
void level_0(benchmark::State& state) {
    run(state, answered_at_level_0, 0, 1382400);
}

BENCHMARK(level_10)->Arg(0)->Arg(1);
BENCHMARK(level_8)->Arg(0)->Arg(1);
BENCHMARK(level_0)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
