// Makes every allocation of the calling thread fail, as it would with no memory left, for code that must
// not allocate. The replaced global allocation functions live in their own file so calls are never inlined.
#pragma once

namespace test_support {

extern thread_local bool allocation_fails;

// Allocations of this thread fail while it lives.
class failing_allocations {
  public:
    failing_allocations() { allocation_fails = true; }
    ~failing_allocations() { allocation_fails = false; }
    failing_allocations(const failing_allocations&) = delete;
    failing_allocations& operator=(const failing_allocations&) = delete;
};

}  // namespace test_support
