// Row nodes of levels 1 to 10: one type per level and tile column, answering the texels of one image row of
// that column (or of a pair of adjacent columns) and passing every other longitude to the coarser node.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/level_sector.h"
#include "engine/lookup_node.h"
#include "pyramid/level_traits.h"

namespace pyramid_detail {

// Fine longitude x in texels of level L plus the level's rotation. Unsigned, so every x and offset gives a
// sum whose remainder by the period lies inside the period (an offset of one period acts as 0).
template <int L>
inline std::uint32_t texel_sum(std::int32_t x) {
    return (static_cast<std::uint32_t>(x) >> level_traits<L>::shift) +
           static_cast<std::uint32_t>(level_offset[L]);
}

// Texel index of fine longitude x at level L, for every x and offset.
template <int L>
inline std::uint32_t texel_index(std::int32_t x) {
    return period_remainder<level_traits<L>::period>(texel_sum<L>(x));
}

// The sum after at most one subtraction of the period: the texel index for every sum below two periods, and
// at or above the period for every other sum, which only a sum of exactly two periods reaches under the
// renderer's contract. Nodes that forward use it and take the exact remainder only for such a sum.
template <int L>
inline std::uint32_t reduced_once(std::uint32_t sum) {
    return std::min(sum, sum - level_traits<L>::period);
}

// Texel d (0 to 5399) of two rows laid end to end: the second row's address is taken 2700 texels back so
// that d indexes it directly, and the address read is always inside one of the two rows. Which row a
// longitude falls in is as likely as not, and a mispredicted branch would cost more than the whole lookup,
// so the row is picked with a conditional move. Compilers turn a plain select between the two row
// pointers into a branch, hence the explicit instruction where one is available.
inline std::uint16_t pair_texel(const std::uint16_t* first_row, const std::uint16_t* second_row,
                                std::uint32_t d) {
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(first_row);
    const std::uintptr_t second =
        reinterpret_cast<std::uintptr_t>(second_row) - tile_row_texels * sizeof(std::uint16_t);
#if defined(__x86_64__) && defined(__GNUC__)
    asm("cmpl %[last], %k[d]\n\tcmova %[second], %[base]"
        : [base] "+r"(base)
        : [second] "r"(second), [d] "r"(d), [last] "i"(tile_row_texels - 1)
        : "cc");
#else
    const std::uintptr_t mask =
        std::uintptr_t{0} - static_cast<std::uintptr_t>(d >= std::uint32_t{tile_row_texels});
    base ^= (base ^ second) & mask;
#endif
    return *reinterpret_cast<const std::uint16_t*>(base + d * sizeof(std::uint16_t));
}

}  // namespace pyramid_detail

// One image row of tile column B of level L.
template <int L, int B>
class column_node final : public lookup_node {
    static_assert(B >= 0 && B < level_traits<L>::columns);
    static constexpr std::uint32_t period = level_traits<L>::period;
    static constexpr std::uint32_t row_texels = level_traits<L>::row_texels;
    static constexpr std::uint32_t first_texel = row_texels * B;

  public:
    column_node(lookup_node* next, const std::uint16_t* row) noexcept : lookup_node(next), row_(row) {}

    // The column lies inside the period, so an index that reaches it needs no further reduction; only an
    // index left at or above the period must try the exact remainder before it is forwarded.
    MIROVANTA_HOT_LOOKUP std::uint16_t lookup16(std::int32_t x) const override {
        const std::uint32_t sum = pyramid_detail::texel_sum<L>(x);
        const std::uint32_t i = pyramid_detail::reduced_once<L>(sum);
        if (const std::uint32_t d = place(i); d < row_texels) return row_[d];
        if (i >= period) [[unlikely]]
            return lookup_exact(sum, x);
        return next_->lookup16(x);
    }

    const std::uint16_t* row_;

  private:
    // Below the column the difference wraps to a huge value, so one comparison tests both edges.
    static std::uint32_t place(std::uint32_t i) { return i - first_texel; }

    [[gnu::cold, gnu::noinline]] std::uint16_t lookup_exact(std::uint32_t sum, std::int32_t x) const {
        if (const std::uint32_t d = place(sum % period); d < row_texels) return row_[d];
        return next_->lookup16(x);
    }
};

// One image row of the columns B and (B + 1) mod 2^L of level L. At level 1 the only pair, (0, 1), covers
// the whole globe: it never forwards and is made without a next node.
template <int L, int B>
class column_pair_node final : public lookup_node {
    using traits = level_traits<L>;
    static_assert(B >= 0 && B < traits::columns && (L > 1 || B == 0));
    static constexpr bool wraps = B == traits::columns - 1;  // the pair (N - 1, 0) across longitude 0
    static constexpr std::uint32_t period = traits::period;
    static constexpr std::uint32_t row_texels = level_traits<L>::row_texels;
    static constexpr std::uint32_t first_texel = row_texels * B;

  public:
    column_pair_node(lookup_node* next, const std::uint16_t* first_row,
                     const std::uint16_t* second_row) noexcept requires(L > 1)
        : lookup_node(next), first_row_(first_row), second_row_(second_row) {}
    column_pair_node(const std::uint16_t* first_row, const std::uint16_t* second_row) noexcept
        requires(L == 1)
        : lookup_node(nullptr), first_row_(first_row), second_row_(second_row) {}

    // As for a single column, an index that reaches the pair needs no further reduction. Across longitude 0
    // a sum less than a column past two periods reaches the second column too, at the very texel its exact
    // remainder names.
    MIROVANTA_HOT_LOOKUP std::uint16_t lookup16(std::int32_t x) const override {
        if constexpr (L == 1) {
            return pyramid_detail::pair_texel(first_row_, second_row_, pyramid_detail::texel_index<L>(x));
        } else {
            const std::uint32_t sum = pyramid_detail::texel_sum<L>(x);
            const std::uint32_t i = pyramid_detail::reduced_once<L>(sum);
            if (const std::uint32_t d = place(i); d < 2 * row_texels)
                return pyramid_detail::pair_texel(first_row_, second_row_, d);
            if (i >= period) [[unlikely]]
                return lookup_exact(sum, x);
            return next_->lookup16(x);
        }
    }

    const std::uint16_t* first_row_;
    const std::uint16_t* second_row_;

  private:
    // Place of index i in the pair read from its first column on (huge when outside). Across longitude 0
    // the first column ends the period and the second one starts it, so indexes below the first column sit
    // 2700 after it.
    static std::uint32_t place(std::uint32_t i) {
        if constexpr (wraps) return std::min(i + row_texels, i + row_texels - period);
        return i - first_texel;
    }

    [[gnu::cold, gnu::noinline]] std::uint16_t lookup_exact(std::uint32_t sum, std::int32_t x) const {
        if (const std::uint32_t d = place(sum % period); d < 2 * row_texels)
            return pyramid_detail::pair_texel(first_row_, second_row_, d);
        return next_->lookup16(x);
    }
};
