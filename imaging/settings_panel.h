// The settings panel over the globe: one check box per display option, each switching its setting at once
// with the redraw, overlay change or icon rebuild the option needs; the registered data layers that ask for a
// row get one after the overlays. The tool bar opens and closes it.
#pragma once

#include "imaging/panel.h"
#include "imaging/view_services.h"

class settings_panel : public room_panel {
  public:
    // Anchored at the stored "options_window" point; becomes settings_panel_instance. Its boxes drive the
    // view.
    explicit settings_panel(view_services& view);
    ~settings_panel() override;
};

// The open settings panel, null while none is open.
extern settings_panel* settings_panel_instance;
