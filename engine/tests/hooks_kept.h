// Keeps, for the life of a test, every hook the engine and the layers below it call upwards, and the mode
// the engine was started in (a start wires the hooks and sets the mode).
#pragma once

#include "engine/engine_mode.h"
#include "engine/services.h"
#include "imaging/tests/imaging_hooks_kept.h"
#include "store/tests/store_hooks_kept.h"

class engine_hooks_kept : public kept_values {
  public:
    engine_hooks_kept() { keep(engine_services_holder().for_tests()); }
};

// The engine's services in use, for a test to replace one.
inline engine_services& test_engine_services() {
    return engine_services_holder().for_tests();
}

// The store's, the controls' and the engine's hooks, and the start mode.
class hooks_kept {
  public:
    hooks_kept() : mode_(engine_start_mode, presentation_mode) {}

  private:
    store_hooks_kept store_;
    imaging_hooks_kept imaging_;
    engine_hooks_kept engine_;
    kept_values mode_;
};
