// Factories of the row nodes of levels 1 to 10: a direct table per level turns a column known at run time
// into the node type of that column, and the band operations append one new node to a band's list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/lookup_node.h"
#include "engine/tile_set.h"

namespace pyramid_detail {

// Constructs one node in storage of node_size bytes; every entry of a level's table has this form.
using column_node_maker = lookup_node* (*)(void* storage, lookup_node* next,
                                           const std::uint16_t* row) noexcept;
using column_pair_node_maker = lookup_node* (*)(void* storage, lookup_node* next,
                                                const std::uint16_t* first_row,
                                                const std::uint16_t* second_row) noexcept;

// Every single-column node is a vtable pointer and two pointers, every pair node one pointer more.
inline constexpr std::size_t column_node_size = 3 * sizeof(void*);
inline constexpr std::size_t column_pair_node_size = 4 * sizeof(void*);

// Part P of level L's tables (level_traits<L>::part_columns entries, columns from P * part_columns). Each
// part is defined in a unit of its own, the only one that instantiates its node types.
template <int L, int P>
const column_node_maker* column_node_part() noexcept;
template <int L, int P>
const column_pair_node_maker* column_pair_node_part() noexcept;

#define PYRAMID_DECLARE_PART(L, P)                              \
    template <>                                                 \
    const column_node_maker* column_node_part<L, P>() noexcept; \
    template <>                                                 \
    const column_pair_node_maker* column_pair_node_part<L, P>() noexcept;
PYRAMID_DECLARE_PART(1, 0)
PYRAMID_DECLARE_PART(2, 0)
PYRAMID_DECLARE_PART(3, 0)
PYRAMID_DECLARE_PART(4, 0)
PYRAMID_DECLARE_PART(5, 0)
PYRAMID_DECLARE_PART(6, 0)
PYRAMID_DECLARE_PART(7, 0)
PYRAMID_DECLARE_PART(8, 0)
PYRAMID_DECLARE_PART(8, 1)
PYRAMID_DECLARE_PART(9, 0)
PYRAMID_DECLARE_PART(9, 1)
PYRAMID_DECLARE_PART(9, 2)
PYRAMID_DECLARE_PART(9, 3)
PYRAMID_DECLARE_PART(10, 0)
PYRAMID_DECLARE_PART(10, 1)
PYRAMID_DECLARE_PART(10, 2)
PYRAMID_DECLARE_PART(10, 3)
PYRAMID_DECLARE_PART(10, 4)
PYRAMID_DECLARE_PART(10, 5)
PYRAMID_DECLARE_PART(10, 6)
PYRAMID_DECLARE_PART(10, 7)
#undef PYRAMID_DECLARE_PART

}  // namespace pyramid_detail

// A new node of level L (1 to 10) over one image row of `column` (taken modulo the level's columns), in
// storage from allocate_node; the caller owns it.
lookup_node* new_column_node(int level, int column, lookup_node* next, const std::uint16_t* row);
// A new pair node over (first, (first + 1) mod 2^L); at level 1 the whole-globe pair, whose next is null.
lookup_node* new_column_pair_node(int level, int first, lookup_node* next, const std::uint16_t* first_row,
                                  const std::uint16_t* second_row);

// Band operations of level L: allocate a node of the column's type, take the parent's node of fine row y as
// its next node, construct it and append it to the band's list. On failure the list is unchanged.
template <int L>
void make_column_node(tile_set& band, int column, const std::uint16_t* row, int y);
template <int L>
void make_column_pair_node(tile_set& band, int first, const std::uint16_t* first_row,
                           const std::uint16_t* second_row, int y);
// The level-1 pair covers every longitude and gets no next node.
void make_whole_turn_pair_node(tile_set& band, const std::uint16_t* first_row,
                               const std::uint16_t* second_row);

#define PYRAMID_DECLARE_FACTORIES(L)                                                     \
    extern template void make_column_node<L>(tile_set&, int, const std::uint16_t*, int); \
    extern template void make_column_pair_node<L>(tile_set&, int, const std::uint16_t*,  \
                                                  const std::uint16_t*, int);
PYRAMID_DECLARE_FACTORIES(1)
PYRAMID_DECLARE_FACTORIES(2)
PYRAMID_DECLARE_FACTORIES(3)
PYRAMID_DECLARE_FACTORIES(4)
PYRAMID_DECLARE_FACTORIES(5)
PYRAMID_DECLARE_FACTORIES(6)
PYRAMID_DECLARE_FACTORIES(7)
PYRAMID_DECLARE_FACTORIES(8)
PYRAMID_DECLARE_FACTORIES(9)
PYRAMID_DECLARE_FACTORIES(10)
#undef PYRAMID_DECLARE_FACTORIES
