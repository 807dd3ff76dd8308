// Keeps every hook the data layers call upwards, and the seams their refreshes and cursors pass through,
// for the life of a test.
#pragma once

#include "foundation/tests/kept_values.h"
#include "layers/hooks.h"

class layer_hooks_kept : public kept_values {
  public:
    layer_hooks_kept() {
        namespace h = layer_hooks;
        keep(h::submit_refresh, h::open_webcam_window, h::run_edit_webcam, h::set_cursor_kind);
    }
};
