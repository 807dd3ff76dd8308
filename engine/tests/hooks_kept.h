// Keeps, for the life of a test, every hook the engine and the layers below it call upwards, and the mode
// the engine was started in (a start wires the hooks and sets the mode).
#pragma once

#include "engine/engine_mode.h"
#include "engine/hooks.h"
#include "imaging/tests/imaging_hooks_kept.h"
#include "store/tests/store_hooks_kept.h"

class engine_hooks_kept : public kept_values {
  public:
    engine_hooks_kept() {
        namespace h = engine_hooks;
        keep(h::rebuild_map_icons, h::message_dialog);
    }
};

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
