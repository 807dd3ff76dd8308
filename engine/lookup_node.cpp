/*
 * Keeps the shared end node, the base lookups that answer 0, and the allocator through which every
 * row node is made and released. allocate_node, release_node_storage and release_node all go
 * through current_allocator, which starts as plain global operator new and delete.
 * set_node_allocator swaps it and returns the old one so that a caller can restore it. Nodes made
 * before a swap are released through whichever allocator is current at release time.
 */
#include "engine/lookup_node.h"

namespace {

void* plain_allocate(std::size_t bytes) {
    return ::operator new(bytes);
}
void plain_release(void* storage) noexcept {
    ::operator delete(storage);
}

node_allocator current_allocator{&plain_allocate, &plain_release};

}  // namespace

// The constexpr constructors of end_node and lookup_node let constinit place it before any dynamic
// initialisation, so chains built during start-up can already end on it.
constinit end_node null_node;

std::uint16_t lookup_node::lookup16(std::int32_t) const {
    return 0;
}
std::uint8_t lookup_node::lookup8(std::int32_t) const {
    return 0;
}

node_allocator default_node_allocator() noexcept {
    return {&plain_allocate, &plain_release};
}

// Nothing is locked here, so the swap is not ordered against allocations on other threads.
node_allocator set_node_allocator(node_allocator allocator) noexcept {
    node_allocator previous = current_allocator;
    current_allocator = allocator;
    return previous;
}

void* allocate_node(std::size_t bytes) {
    return current_allocator.allocate(bytes);
}

void release_node_storage(void* storage) noexcept {
    if (storage) current_allocator.release(storage);
}

void release_node(lookup_node* node) noexcept {
    // The node may sit anywhere inside its most-derived object; the storage starts at that object.
    if (node) current_allocator.release(dynamic_cast<void*>(node));
}
