/*
 * Global operator new and delete built on malloc and free; new throws std::bad_alloc while this
 * thread's allocation_fails flag is set.
 */
#include "foundation/tests/allocation_failure.h"

#include <cstdlib>
#include <new>

namespace test_support {
thread_local bool allocation_fails = false;
}  // namespace test_support

void* operator new(std::size_t size) {
    if (test_support::allocation_fails) throw std::bad_alloc();
    // Zero bytes become one so each new gets a distinct non-null block.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
