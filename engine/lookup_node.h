// Row nodes of the texture pyramid: the base node that answers a texel for a fine longitude or passes the
// question to the next coarser node, the shared end of every chain, and the storage every row node lives in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

class lookup_node {
  public:
    constexpr explicit lookup_node(lookup_node* next) noexcept : next_(next) {}

    // Both answer 0 here; row nodes override lookup16 and keep this lookup8.
    virtual std::uint16_t lookup16(std::int32_t x) const;
    virtual std::uint8_t lookup8(std::int32_t x) const;

    lookup_node* next_;

  protected:
    // Row nodes are released as storage only (release_node), so nobody may delete one through this base.
    ~lookup_node() = default;
};

// The end of every chain: stands for rows where nothing is loaded and answers 0.
class end_node final : public lookup_node {
  public:
    constexpr end_node() noexcept : lookup_node(nullptr) {}
};

extern end_node null_node;

// Marks the lookups of the row nodes. A lookup is a dozen instructions on the renderer's innermost path,
// and how they happen to fall across 64-byte lines of code alone moved its cost by a sixth; starting each
// on a line of its own keeps that cost from depending on where the linker placed it.
#if defined(__GNUC__)
#define MIROVANTA_HOT_LOOKUP [[gnu::aligned(64)]]
#else
#define MIROVANTA_HOT_LOOKUP
#endif

// sum mod Period, the texel index every row node computes for a longitude. The renderer's longitudes and
// offsets keep the sum below two periods but for the single sum of exactly two, so one conditional
// subtraction (the smaller of sum and sum - Period, which wraps when sum is below the period) stands in for
// the division on the lookup path; any larger sum still gets the exact remainder.
template <std::uint32_t Period>
inline std::uint32_t period_remainder(std::uint32_t sum) {
    if (sum >= 2 * Period) [[unlikely]]
        return sum % Period;
    return std::min(sum, sum - Period);
}

// Where row-node storage comes from. Nodes own nothing, so giving the storage back is all a release does.
struct node_allocator {
    void* (*allocate)(std::size_t bytes);  // throws std::bad_alloc, never returns null
    void (*release)(void* storage) noexcept;
};

node_allocator default_node_allocator() noexcept;
// Replaces the allocator of every later allocate_node/release_node; returns the previous one.
node_allocator set_node_allocator(node_allocator allocator) noexcept;

void* allocate_node(std::size_t bytes);
// Gives back storage from allocate_node in which no node was made.
void release_node_storage(void* storage) noexcept;
// Gives back the storage of a node made with allocate_node (null does nothing).
void release_node(lookup_node* node) noexcept;

// Makes one node in storage from allocate_node. Only trivially destructible nodes qualify: their storage is
// released without running a destructor.
template <class Node, class... Args>
Node* make_node(Args&&... args) {
    static_assert(std::is_base_of_v<lookup_node, Node> && std::is_trivially_destructible_v<Node>);
    void* storage = allocate_node(sizeof(Node));
    return ::new (storage) Node(std::forward<Args>(args)...);
}
