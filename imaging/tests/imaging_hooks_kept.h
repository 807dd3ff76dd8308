// Keeps the data-layer registry and the place services the in-view controls reach for the life of a test.
#pragma once

#include "foundation/tests/kept_values.h"
#include "imaging/data_layer.h"
#include "imaging/place_services.h"

class imaging_hooks_kept : public kept_values {
  public:
    imaging_hooks_kept() { keep(data_layers(), places()); }
};
