// What a user sees of a window's layout: every shown control inside the client area, and no two shown
// controls on top of each other; with a margin, none close to the window's sides or to a control beside it.
#pragma once

#include <wx/statbox.h>
#include <wx/window.h>

#include <algorithm>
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
// apart from the others. With a margin, each also keeps that many pixels from the client area's left and
// right edges and from a control beside it (one that shares some of its rows of pixels).
inline std::vector<std::string> layout_faults(wxWindow* parent, int margin = 0) {
    std::vector<std::string> faults;
    const wxRect client(wxPoint(0, 0), parent->GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren())
        if (child->IsShown() && !child->IsTopLevel()) shown.push_back(child);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const wxRect r = shown[i]->GetRect();
        if (!client.Contains(r))
            faults.push_back(describe(shown[i]) + " leaves the client area " + std::to_string(client.width) +
                             " x " + std::to_string(client.height));
        else if (r.x < margin || r.GetRight() > client.GetRight() - margin)
            faults.push_back(describe(shown[i]) + " comes within " + std::to_string(margin) +
                             " pixels of the side of the client area " + std::to_string(client.width) +
                             " x " + std::to_string(client.height));
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const wxRect other = shown[j]->GetRect();
            if (framed_by(shown[i], shown[j]) || framed_by(shown[j], shown[i])) continue;
            const bool beside = r.y <= other.GetBottom() && other.y <= r.GetBottom();
            const int between = std::max(other.x - r.GetRight(), r.x - other.GetRight()) - 1;
            if (r.Intersects(other))
                faults.push_back(describe(shown[i]) + " overlaps " + describe(shown[j]));
            else if (beside && between < margin)
                faults.push_back(describe(shown[i]) + " stands " + std::to_string(between) + " pixels from " +
                                 describe(shown[j]));
        }
    }
    return faults;
}

}  // namespace gui_test
