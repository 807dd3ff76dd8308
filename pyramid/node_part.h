// Builds one part of a level's node tables; only the units that define the parts include it, so each node
// type is instantiated in exactly one of them.
#pragma once

#include <array>
#include <new>
#include <type_traits>
#include <utility>

#include "pyramid/column_node.h"
#include "pyramid/node_factory.h"

namespace pyramid_detail {

// Placement-constructs the node of column B at level L in caller storage. The assertion ties every
// node type to column_node_size, the size every table entry's storage has. Trivial destruction
// lets that storage be freed without running a destructor.
template <int L, int B>
lookup_node* construct_column_node(void* storage, lookup_node* next, const std::uint16_t* row) noexcept {
    using node = column_node<L, B>;
    static_assert(sizeof(node) == column_node_size && std::is_trivially_destructible_v<node>);
    return ::new (storage) node(next, row);
}

// Pair nodes follow the same contract at column_pair_node_size. The level-1 pair is built without
// a next node, so the next argument is ignored at that level.
template <int L, int B>
lookup_node* construct_column_pair_node(void* storage, lookup_node* next, const std::uint16_t* first_row,
                                        const std::uint16_t* second_row) noexcept {
    using node = column_pair_node<L, B>;
    static_assert(sizeof(node) == column_pair_node_size && std::is_trivially_destructible_v<node>);
    if constexpr (L == 1)
        return ::new (storage) node(first_row, second_row);
    else
        return ::new (storage) node(next, first_row, second_row);
}

template <int L, int First, std::size_t... I>
constexpr std::array<column_node_maker, sizeof...(I)> column_node_makers(std::index_sequence<I...>) {
    return {&construct_column_node<L, First + static_cast<int>(I)>...};
}

// Level 1 has the single pair (0, 1); its table has that one entry.
template <int L, int First, std::size_t... I>
constexpr std::array<column_pair_node_maker, sizeof...(I)> column_pair_node_makers(
    std::index_sequence<I...>) {
    return {&construct_column_pair_node<L, First + static_cast<int>(I)>...};
}

// Holds one part's two tables as constexpr statics, filled at compile time. PYRAMID_DEFINE_PART
// returns their data() pointers, so an index into either table is a column offset from first.
template <int L, int P>
struct part_tables {
    static constexpr int first = P * level_traits<L>::part_columns;
    // Level 1 gets a single pair entry whatever part_columns is.
    static constexpr int pair_count = L == 1 ? 1 : level_traits<L>::part_columns;
    static constexpr auto singles =
        column_node_makers<L, first>(std::make_index_sequence<level_traits<L>::part_columns>());
    static constexpr auto pairs =
        column_pair_node_makers<L, first>(std::make_index_sequence<static_cast<std::size_t>(pair_count)>());
};

}  // namespace pyramid_detail

// Defines part P of level L's tables.
#define PYRAMID_DEFINE_PART(L, P)                                          \
    namespace pyramid_detail {                                             \
    template <>                                                            \
    const column_node_maker* column_node_part<L, P>() noexcept {           \
        return part_tables<L, P>::singles.data();                          \
    }                                                                      \
    template <>                                                            \
    const column_pair_node_maker* column_pair_node_part<L, P>() noexcept { \
        return part_tables<L, P>::pairs.data();                            \
    }                                                                      \
    }
