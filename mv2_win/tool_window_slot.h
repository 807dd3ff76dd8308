// The modeless tool windows are held at most once each: a command makes the window only while its slot is
// empty (the first time, or after the window let go of itself), then shows the held one and gives it the
// keyboard focus. While another of the program's windows stays on top, it joins them, so that it never
// opens with its title under one of them; shown staying on top, it takes the tool windows shown before along.
#pragma once

#include <wx/toplevel.h>

#include <functional>

#include "mv2_win/window_placement.h"

inline wxWindow* show_tool_window(wxWindow*& slot, const std::function<wxWindow*()>& make) {
    if (!slot) slot = make();
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(slot)) {
        show_in_front(window);
    } else {
        slot->Show();
        slot->Raise();
    }
    slot->SetFocus();
    return slot;
}
