// Keeps the services the store calls upwards for the life of a test, which may change any of them.
#pragma once

#include "foundation/tests/kept_values.h"
#include "store/services.h"

class store_hooks_kept : public kept_values {
  public:
    store_hooks_kept() { keep(store_services_holder().for_tests()); }
};

// The store's services in use, for a test to replace one.
inline store_services& test_store_services() {
    return store_services_holder().for_tests();
}
