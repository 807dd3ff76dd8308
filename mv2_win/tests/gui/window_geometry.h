// What a user sees of a window's layout: every shown control inside the client area, and no two shown
// controls on top of each other.
#pragma once

#include <wx/statbox.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace gui_test {

inline std::string describe(wxWindow* w) {
    const wxRect r = w->GetRect();
    return "#" + std::to_string(w->GetId()) + " \"" + w->GetLabel().utf8_string() + "\" at (" +
           std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + " x " +
           std::to_string(r.height);
}

// A group box frames the controls it holds: those inside it are not on top of it.
inline bool framed_by(wxWindow* box, wxWindow* control) {
    return dynamic_cast<wxStaticBox*>(box) && box->GetRect().Contains(control->GetRect());
}

// The faults of the layout, one line each; empty when every shown child lies inside the client area and
// apart from the others.
inline std::vector<std::string> layout_faults(wxWindow* parent) {
    std::vector<std::string> faults;
    const wxRect client(wxPoint(0, 0), parent->GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren())
        if (child->IsShown() && !child->IsTopLevel()) shown.push_back(child);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!client.Contains(shown[i]->GetRect()))
            faults.push_back(describe(shown[i]) + " leaves the client area " + std::to_string(client.width) +
                             " x " + std::to_string(client.height));
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->GetRect().Intersects(shown[j]->GetRect()) && !framed_by(shown[i], shown[j]) &&
                !framed_by(shown[j], shown[i]))
                faults.push_back(describe(shown[i]) + " overlaps " + describe(shown[j]));
    }
    return faults;
}

}  // namespace gui_test
