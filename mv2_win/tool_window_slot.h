// The modeless tool windows are held at most once each: a command makes the window only while its slot is
// empty (the first time, or after the window let go of itself), then shows the held one and gives it the
// keyboard focus.
#pragma once

#include <wx/window.h>

#include <functional>

inline wxWindow* show_tool_window(wxWindow*& slot, const std::function<wxWindow*()>& make) {
    if (!slot) slot = make();
    slot->Show();
    slot->Raise();
    slot->SetFocus();
    return slot;
}
