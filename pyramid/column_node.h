// Row nodes of levels 1 to 10: one type per level and tile column, answering the texels of one image row of
// that column (or of a pair of adjacent columns) and passing every other longitude to the coarser node.
#pragma once

#include <cstdint>

#include "engine/level_sector.h"
#include "engine/lookup_node.h"
#include "pyramid/level_traits.h"

namespace pyramid_detail {

// Texel index of fine longitude x at level L. The sum and remainder are unsigned, so every x and offset
// gives an index inside the level's period (an offset of one period acts as 0) without a range test.
template <int L>
inline std::uint32_t texel_index(std::int32_t x) {
    using t = level_traits<L>;
    return ((static_cast<std::uint32_t>(x) >> t::shift) + static_cast<std::uint32_t>(level_offset[L])) %
           t::period;
}

// `second ? b : a` without a branch: which column of a pair a longitude falls in is as likely as not, and a
// mispredicted branch would cost more than the whole lookup.
inline const std::uint16_t* select_row(bool second, const std::uint16_t* a, const std::uint16_t* b) {
    const std::uintptr_t mask = std::uintptr_t{0} - static_cast<std::uintptr_t>(second);
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return reinterpret_cast<const std::uint16_t*>(pa ^ ((pa ^ pb) & mask));
}

}  // namespace pyramid_detail

// One image row of tile column B of level L.
template <int L, int B>
class column_node final : public lookup_node {
    static_assert(B >= 0 && B < level_traits<L>::columns);
    static constexpr std::uint32_t first_texel = 2700u * B;

  public:
    column_node(lookup_node* next, const std::uint16_t* row) noexcept : lookup_node(next), row_(row) {}

    std::uint16_t lookup16(std::int32_t x) const override {
        // Below the column the difference wraps to a huge value, so one comparison tests both edges.
        const std::uint32_t d = pyramid_detail::texel_index<L>(x) - first_texel;
        if (d < 2700u) return row_[d];
        return next_->lookup16(x);
    }

    const std::uint16_t* row_;
};

// One image row of the columns B and (B + 1) mod 2^L of level L. At level 1 the only pair, (0, 1), covers
// the whole globe: it never forwards and is made without a next node.
template <int L, int B>
class column_pair_node final : public lookup_node {
    using traits = level_traits<L>;
    static_assert(B >= 0 && B < traits::columns && (L > 1 || B == 0));
    static constexpr bool wraps = B == traits::columns - 1;  // the pair (N - 1, 0) across longitude 0
    static constexpr std::uint32_t first_texel = 2700u * B;

  public:
    column_pair_node(lookup_node* next, const std::uint16_t* first_row,
                     const std::uint16_t* second_row) noexcept requires(L > 1)
        : lookup_node(next), first_row_(first_row), second_row_(second_row) {}
    column_pair_node(const std::uint16_t* first_row, const std::uint16_t* second_row) noexcept
        requires(L == 1)
        : lookup_node(nullptr), first_row_(first_row), second_row_(second_row) {}

    std::uint16_t lookup16(std::int32_t x) const override {
        const std::uint32_t i = pyramid_detail::texel_index<L>(x);
        if constexpr (L == 1) {
            const bool second = i >= 2700u;
            return pyramid_detail::select_row(second, first_row_, second_row_)[i - 2700u * second];
        } else if constexpr (wraps) {
            const std::uint32_t d = i - first_texel;
            if (i < 2700u || d < 2700u) {
                const bool second = i < 2700u;
                return pyramid_detail::select_row(second, first_row_, second_row_)[second ? i : d];
            }
            return next_->lookup16(x);
        } else {
            const std::uint32_t d = i - first_texel;
            if (d < 5400u) {
                const bool second = d >= 2700u;
                return pyramid_detail::select_row(second, first_row_, second_row_)[d - 2700u * second];
            }
            return next_->lookup16(x);
        }
    }

    const std::uint16_t* first_row_;
    const std::uint16_t* second_row_;
};
