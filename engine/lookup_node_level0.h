// Level-0 row nodes: one row of a whole-globe image, and one row of the two frame buffers of the cloud and
// sea-surface-temperature animations. They end their chains: every longitude is answered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/level_sector.h"
#include "engine/lookup_node.h"

// Which of the two animation buffers (0 or 1) is on show; written by the history animation.
extern int cloud_frame;
extern int sst_frame;

namespace level0 {
// Unsigned arithmetic keeps the index inside the row for every x and offset, at no cost.
inline std::uint32_t texel_index(std::int32_t x, int offset) {
    return period_remainder<2700u>((static_cast<std::uint32_t>(x) >> 10) +
                                   static_cast<std::uint32_t>(offset));
}

// The two frame buffers are separate allocations, so the step between them is taken on addresses.
inline std::ptrdiff_t buffer_distance(const std::uint8_t* from, const std::uint8_t* to) {
    return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(to) -
                                       reinterpret_cast<std::uintptr_t>(from));
}
inline const std::uint8_t* frame_row(const std::uint8_t* row, std::ptrdiff_t distance, int frame) {
    if (frame == 0) return row;
    return reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(row) +
                                                 static_cast<std::uintptr_t>(distance));
}
}  // namespace level0

class row_node16 final : public lookup_node {
  public:
    explicit row_node16(const std::uint16_t* row) noexcept : lookup_node(nullptr), row_(row) {}
    MIROVANTA_HOT_LOOKUP std::uint16_t lookup16(std::int32_t x) const override {
        return row_[level0::texel_index(x, level_offset[0])];
    }

    const std::uint16_t* row_;
};

// The frame shown is read at row + frame x distance; the distance is 0 while only frame 0 exists.
class frame_row_node8 final : public lookup_node {
  public:
    frame_row_node8(const std::uint8_t* row, std::ptrdiff_t distance) noexcept
        : lookup_node(nullptr), row_(row), distance_(distance) {}
    MIROVANTA_HOT_LOOKUP std::uint8_t lookup8(std::int32_t x) const override {
        return level0::frame_row(row_, distance_, cloud_frame)[level0::texel_index(x, cloud_offset)];
    }

    const std::uint8_t* row_;
    std::ptrdiff_t distance_;
};

class frame_row_node16 final : public lookup_node {
  public:
    frame_row_node16(const std::uint8_t* row, std::ptrdiff_t distance) noexcept
        : lookup_node(nullptr), row_(row), distance_(distance) {}
    MIROVANTA_HOT_LOOKUP std::uint16_t lookup16(std::int32_t x) const override {
        const std::uint8_t* row = level0::frame_row(row_, distance_, sst_frame);
        return reinterpret_cast<const std::uint16_t*>(row)[level0::texel_index(x, sst_offset)];
    }

    const std::uint8_t* row_;
    std::ptrdiff_t distance_;
};
