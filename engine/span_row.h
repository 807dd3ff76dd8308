// One latitude row of the renderer: the nodes through which every sample on that row finds its texels,
// and the row's sun normal for live shading. The globe keeps one per fine row and one per star row; a
// row's number and latitude follow from its place in the globe's table, so the row does not carry them.
#pragma once

#include "engine/camera_state.h"
#include "engine/lookup_node.h"

struct span_row {
    const lookup_node* base_node = &null_node;
    const lookup_node* cloud_node = &null_node;
    const lookup_node* sst_node = &null_node;
    const lookup_node* nrt_node = &null_node;
    float3 sun_normal;
    int surface = 0;  // 1 for surface rows; sky and empty rows get no layers, cities or shading

    // (-cos lat sun.x, -sin lat sun.y, -cos lat sun.z) for the row's latitude (radians) and the sun.
    void update_sun_normal(float latitude, float3 sun);
};
// 1.38 million of them are made at every start: each byte here is 1.3 MB of memory.
static_assert(sizeof(span_row) <= 48);

// Latitude in radians of fine row y, 0 being the north pole.
float fine_row_latitude(int y);

// A node whose 8-bit answer is 255 everywhere: no cloud.
class clear_sky_lookup final : public lookup_node {
  public:
    constexpr clear_sky_lookup() noexcept : lookup_node(nullptr) {}
    std::uint8_t lookup8(std::int32_t) const override { return 255; }
};
extern clear_sky_lookup clear_sky_node;
