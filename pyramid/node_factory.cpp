/*
 * Builds row nodes for a level known only at run time through compile-time tables: per level, an
 * array of part functions, each returning the maker table of up to 128 columns. The new_*
 * functions pick the level's entry, which masks the column and picks its maker, then construct the
 * node into storage from allocate_node. The make_* templates do the same for a fixed level, link
 * the node to the parent band's node for the same row, and append it to the band.
 */
#include "pyramid/node_factory.h"

#include <array>
#include <utility>

#include "pyramid/level_traits.h"

namespace pyramid_detail {
namespace {

// Level 10 has 1024 columns in 8 parts of 128; level 3 has one part of 8.
template <int L, std::size_t... P>
constexpr auto column_node_parts(std::index_sequence<P...>) {
    return std::array<const column_node_maker* (*)() noexcept, sizeof...(P)>{&column_node_part<L, P>...};
}

template <int L, std::size_t... P>
constexpr auto column_pair_node_parts(std::index_sequence<P...>) {
    return std::array<const column_pair_node_maker* (*)() noexcept, sizeof...(P)>{
        &column_pair_node_part<L, P>...};
}

// The entry of `column`; masking keeps any column inside the table.
template <int L>
column_node_maker column_node_entry(int column) {
    using t = level_traits<L>;
    static constexpr auto parts = column_node_parts<L>(std::make_index_sequence<t::parts>());
    // At level 3, column 9 masks to 1 (part 0, entry 1) and column -1 masks to 7.
    const int c = column & (t::columns - 1);
    return parts[static_cast<std::size_t>(c / t::part_columns)]()[c % t::part_columns];
}

template <int L>
column_pair_node_maker column_pair_node_entry(int first) {
    using t = level_traits<L>;
    static constexpr auto parts = column_pair_node_parts<L>(std::make_index_sequence<t::parts>());
    // Level 1 has only the pair (0, 1), so any first gives entry 0.
    if constexpr (L == 1) return parts[0]()[0];
    const int c = first & (t::columns - 1);
    return parts[static_cast<std::size_t>(c / t::part_columns)]()[c % t::part_columns];
}

template <std::size_t... I>
constexpr auto column_node_entries(std::index_sequence<I...>) {
    return std::array<column_node_maker (*)(int), sizeof...(I)>{
        &column_node_entry<static_cast<int>(I) + 1>...};
}

template <std::size_t... I>
constexpr auto column_pair_node_entries(std::index_sequence<I...>) {
    return std::array<column_pair_node_maker (*)(int), sizeof...(I)>{
        &column_pair_node_entry<static_cast<int>(I) + 1>...};
}

constexpr auto column_node_levels = column_node_entries(std::make_index_sequence<10>());
constexpr auto column_pair_node_levels = column_pair_node_entries(std::make_index_sequence<10>());

// Storage first, then the parent, then construction and append: a failure at any step leaves the list as
// it was and nothing allocated.
lookup_node* parent_node(const tile_set& band, int y) {
    // A band without a parent gets the shared null_node, so a forwarding node still has a next.
    return band.parent() ? band.parent()->node_for_row(y) : &null_node;
}

}  // namespace
}  // namespace pyramid_detail

using namespace pyramid_detail;

lookup_node* new_column_node(int level, int column, lookup_node* next, const std::uint16_t* row) {
    // Out-of-range levels return nullptr before anything is allocated.
    if (level < 1 || level > 10) return nullptr;
    const column_node_maker make = column_node_levels[static_cast<std::size_t>(level - 1)](column);
    return make(allocate_node(column_node_size), next, row);
}

lookup_node* new_column_pair_node(int level, int first, lookup_node* next, const std::uint16_t* first_row,
                                  const std::uint16_t* second_row) {
    if (level < 1 || level > 10) return nullptr;
    const column_pair_node_maker make = column_pair_node_levels[static_cast<std::size_t>(level - 1)](first);
    // At level 1 the pair gets no next node, whatever next was passed.
    return make(allocate_node(column_pair_node_size), level == 1 ? nullptr : next, first_row, second_row);
}

template <int L>
void make_column_node(tile_set& band, int column, const std::uint16_t* row, int y) {
    const column_node_maker make = column_node_entry<L>(column);
    void* storage = allocate_node(column_node_size);
    lookup_node* next;
    // If finding the parent throws, the storage goes back before the exception passes on.
    try {
        next = parent_node(band, y);
    } catch (...) {
        release_node_storage(storage);
        throw;
    }
    band.append_row(make(storage, next, row));
}

template <int L>
void make_column_pair_node(tile_set& band, int first, const std::uint16_t* first_row,
                           const std::uint16_t* second_row, int y) {
    const column_pair_node_maker make = column_pair_node_entry<L>(first);
    void* storage = allocate_node(column_pair_node_size);
    lookup_node* next;
    try {
        next = L == 1 ? nullptr : parent_node(band, y);
    } catch (...) {
        release_node_storage(storage);
        throw;
    }
    band.append_row(make(storage, next, first_row, second_row));
}

void make_whole_turn_pair_node(tile_set& band, const std::uint16_t* first_row,
                               const std::uint16_t* second_row) {
    const column_pair_node_maker make = column_pair_node_entry<1>(0);
    // Nothing that can throw runs between allocation and construction, as the single level-1 pair
    // needs no parent.
    band.append_row(make(allocate_node(column_pair_node_size), nullptr, first_row, second_row));
}

// Explicit instantiations for levels 1 to 10, so other translation units can call these templates
// while their definitions stay here.
#define PYRAMID_DEFINE_FACTORIES(L)                                               \
    template void make_column_node<L>(tile_set&, int, const std::uint16_t*, int); \
    template void make_column_pair_node<L>(tile_set&, int, const std::uint16_t*, const std::uint16_t*, int);
PYRAMID_DEFINE_FACTORIES(1)
PYRAMID_DEFINE_FACTORIES(2)
PYRAMID_DEFINE_FACTORIES(3)
PYRAMID_DEFINE_FACTORIES(4)
PYRAMID_DEFINE_FACTORIES(5)
PYRAMID_DEFINE_FACTORIES(6)
PYRAMID_DEFINE_FACTORIES(7)
PYRAMID_DEFINE_FACTORIES(8)
PYRAMID_DEFINE_FACTORIES(9)
PYRAMID_DEFINE_FACTORIES(10)
