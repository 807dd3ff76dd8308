// One latitude row of the renderer: the nodes through which every sample on that row finds its imagery.
// The globe keeps one per fine row and one per star row; what a surface row shows besides its imagery (the
// cloud and sea-temperature frames, the sun normal for live shading) is kept in tables of its own.
#pragma once

#include <cstdint>

#include "engine/camera_state.h"
#include "engine/lookup_node.h"

struct span_row {
    const lookup_node* base_node = &null_node;
    const lookup_node* nrt_node = &null_node;
};
// 1.38 million of them are made at every start: each byte here is 1.3 MB of memory.
static_assert(sizeof(span_row) <= 16);

// Fine rows per row of a whole-globe frame (1350 rows from pole to pole).
inline constexpr int fine_rows_per_frame_row = 1024;
inline constexpr int frame_rows = 1350;

// The layers of the surface rows, read next to the row table. The cloud and sea-temperature frames change
// only from one frame row to the next, so they are held once per frame row; sun normals are held per fine
// row, and only while the sun is set by hand (null otherwise).
struct row_layers {
    const lookup_node* const* cloud = nullptr;  // frame_rows entries
    const lookup_node* const* sst = nullptr;    // frame_rows entries
    const float3* sun_normals = nullptr;        // one per surface row
};

// Latitude in radians of fine row y, 0 being the north pole.
float fine_row_latitude(int y);

// (-cos lat sun.x, -sin lat sun.y, -cos lat sun.z) for a row's latitude (radians) and the sun.
float3 row_sun_normal(float latitude, float3 sun);

// A node whose 8-bit answer is 255 everywhere: no cloud.
class clear_sky_lookup final : public lookup_node {
  public:
    constexpr clear_sky_lookup() noexcept : lookup_node(nullptr) {}
    std::uint8_t lookup8(std::int32_t) const override { return 255; }
};
extern const clear_sky_lookup clear_sky_node;
