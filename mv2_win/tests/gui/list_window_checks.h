// Checks shared by the city list and the webcam list, whose windows carry the same row controls and keep
// their rectangle between openings the same way.
#pragma once

#include <gtest/gtest.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "foundation/db/database.h"
#include "foundation/geometry.h"
#include "in_process_toolkit.h"
#include "store/local_store.h"
#include "window_geometry.h"
#include "x_session.h"

namespace gui_test {

// Edit, Delete and the slider act on the selected row: all usable with one, none without.
template <class ListWindow>
void expect_row_controls_usable(ListWindow* window, bool usable) {
    const std::pair<const char*, wxWindow*> controls[] = {
        {"edit", window->edit_button()}, {"delete", window->delete_button()}, {"slider", window->slider()}};
    for (const auto& [name, control] : controls)
        EXPECT_EQ(control->IsEnabled(), usable) << name;
    if (!usable) {
        EXPECT_EQ(window->slider()->GetValue(), 0) << "the slider shows no range of a row let go";
    }
}

// Closing the held window stores its place and size under the id; the next window made opens there.
template <class ListWindow>
void expect_rectangle_kept(ListWindow*& window, wxWindow*& slot, const std::string& id) {
    const wxRect placed(70, 90, 430, 500);
    window->SetSize(placed);
    ASSERT_TRUE(pump_until([&] { return window->GetScreenRect() == placed; }));
    slot->Close();
    ASSERT_TRUE(pump_until([&] { return slot == nullptr; }));
    rect saved;
    ASSERT_TRUE(get_window_rect(id, saved));
    EXPECT_EQ(saved, rect(placed.x, placed.y, placed.GetRight() + 1, placed.GetBottom() + 1));
    window = new ListWindow(&slot);
    slot = window;
    EXPECT_EQ(window->GetScreenRect(), placed);
}

// Made as small as a user may drag it (180 x 200, where the controls once lay over each other, and smaller),
// the window stops at a least size that keeps its controls inside and apart, with margins between them and
// from the window's sides.
template <class ListWindow>
void expect_controls_apart_when_shrunk(ListWindow* window) {
    const wxSize least = window->GetMinClientSize();
    ASSERT_GT(least.x, 180);
    for (const wxSize asked : {wxSize(180, 200), wxSize(120, 120)}) {
        SCOPED_TRACE(testing::Message() << asked.x << " x " << asked.y);
        window->SetSize(asked);
        ASSERT_TRUE(pump_until([&] {
            const wxSize client = window->GetClientSize();
            return client.x == least.x && client.y >= least.y && client.y <= std::max(asked.y, least.y);
        })) << window->GetClientSize().x
            << " x " << window->GetClientSize().y;
        // The controls keep the margin New keeps from the window's left edge.
        constexpr int margin = 7;
        ASSERT_TRUE(pump_until([&] { return layout_faults(window, margin).empty(); })) << [&] {
            std::string all;
            for (const std::string& fault : layout_faults(window, margin))
                all += fault + "\n";
            return all;
        }();
    }
}

// Escape closes the window as its close box does: it is gone, as `gone` sees it, and its place is stored
// under the id.
inline void expect_escape_closes(wxTopLevelWindow* window, const std::function<bool()>& gone,
                                 const std::string& id) {
    db::get_connection().exec("delete from window_loc");
    window->Raise();
    ASSERT_TRUE(pump_until([&] {
        if (!window->IsActive()) window->SetFocus();
        return window->IsShownOnScreen() && window->IsActive();
    }));
    const wxPoint inside = window->GetScreenRect().GetPosition() + wxPoint(40, 40);
    move_pointer(in_process_toolkit::get().display(), inside.x, inside.y);
    tap_key(in_process_toolkit::get().display(), "Escape");
    ASSERT_TRUE(pump_until(gone)) << "Escape left the window open";
    rect saved;
    EXPECT_TRUE(get_window_rect(id, saved));
}

// The same for a list window, which its owner's slot lets go.
template <class ListWindow>
void expect_escape_closes(ListWindow* window, wxWindow*& slot, const std::string& id) {
    expect_escape_closes(
        window, [&] { return slot == nullptr; }, id);
}

}  // namespace gui_test
