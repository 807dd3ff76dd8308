// The settings panel over the globe: one check box per display option, each switching its setting at once
// with the redraw, overlay change or icon rebuild the option needs; the registered data layers that ask for a
// row get one after the overlays. The tool bar opens and closes it.
#pragma once

#include "imaging/panel.h"

class settings_panel : public panel {
  public:
    // Anchored at the stored "options_window" point; becomes settings_panel_instance.
    settings_panel();
    ~settings_panel() override;
};

// The open settings panel, null while none is open.
extern settings_panel* settings_panel_instance;
