// Keeps the services the data layers call upwards, and the seam their refreshes pass through, for the life
// of a test, which may change any of them.
#pragma once

#include "foundation/tests/kept_values.h"
#include "layers/services.h"

class layer_hooks_kept : public kept_values {
  public:
    layer_hooks_kept() { keep(layer_services_holder().for_tests()); }
};

// The layers' services in use, for a test to replace one.
inline layer_services& test_layer_services() {
    return layer_services_holder().for_tests();
}
