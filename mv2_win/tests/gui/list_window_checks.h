// Checks shared by the city list and the webcam list, whose windows carry the same row controls and keep
// their rectangle between openings the same way.
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <string>

#include "foundation/geometry.h"
#include "in_process_toolkit.h"
#include "store/local_store.h"

namespace gui_test {

// Edit, Delete and the slider act on the selected row: all usable with one, none without.
template <class ListWindow>
void expect_row_controls_usable(ListWindow* window, bool usable) {
    const std::pair<const char*, wxWindow*> controls[] = {
        {"edit", window->edit_button()}, {"delete", window->delete_button()}, {"slider", window->slider()}};
    for (const auto& [name, control] : controls)
        EXPECT_EQ(control->IsEnabled(), usable) << name;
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

}  // namespace gui_test
