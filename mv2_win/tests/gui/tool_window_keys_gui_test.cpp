// The main window's keys in the four tool windows of the Options menu and in a webcam's picture window, in
// this process over a stand-in main window that notes the commands it is sent: from whichever control of a
// tool window has the keyboard, the keys of the lists, help and Exit reach the main window as its own keys
// and menu send them, while a text field keeps the keys that edit it. Real key presses through the tests' X
// server.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <functional>
#include <vector>

#include "foundation/tests/kept_values.h"
#include "in_process_toolkit.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/daylight_window.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"

namespace {

using namespace gui_test;

// The first text field of the window; none when it has none.
wxTextCtrl* first_text_field(wxWindow* window) {
    for (wxWindow* child : window->GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) return field;
    return nullptr;
}

// A tool window, the control of it that the keys are pressed in, and whether that is a text field.
struct tool {
    const char* name;
    std::function<wxTopLevelWindow*(wxWindow**)> make;
    std::function<wxWindow*(wxTopLevelWindow*)> control;
    bool text_field = false;
};
const tool tools[] = {
    {"location list", [](wxWindow** slot) { return new CCityListDialog(slot); },
     [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CCityListDialog*>(w)->list(); }},
    {"location list's search field", [](wxWindow** slot) { return new CCityListDialog(slot); },
     [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CCityListDialog*>(w)->search_box(); }, true},
    {"webcam list", [](wxWindow** slot) { return new CWebcamListDialog(slot); },
     [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CWebcamListDialog*>(w)->tree(); }},
    {"favourite views", [](wxWindow** slot) { return new CFavoritesDialog(slot); },
     [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CFavoritesDialog*>(w)->list(); }},
    {"daylight animation's step field", [](wxWindow** slot) { return new CDaylightDialog(slot); },
     [](wxTopLevelWindow* w) -> wxWindow* { return first_text_field(w); }, true},
    {"webcam picture window",
     [](wxWindow**) {
         auto* frame = new CImageFrame();
         frame->create_window();
         return frame;
     },
     [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CImageFrame*>(w)->view(); }},
};

class tool_window_keys_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        main_ = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxPoint(0, 0), wxSize(600, 400));
        main_->Bind(wxEVT_MENU,
                    [this](wxCommandEvent& event) { sent_.push_back(command_of_toolkit_id(event.GetId())); });
        wxTheApp->SetTopWindow(main_);
        main_->Show();
        ASSERT_TRUE(wait_shown(main_));
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        wxTheApp->SetTopWindow(nullptr);
        main_->Destroy();
        pump_until([] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds(5));
        places_db_test::TearDown();
    }

    Display* d() const { return in_process_toolkit::get().display(); }

    // Opens the tool window and gives the control the keyboard: the tests' server has no window manager, so
    // the keys go to the window under the pointer.
    wxWindow* open_with_the_keyboard_on(const tool& t) {
        window_ = t.make(&slot_);
        slot_ = window_;
        window_->Show();
        EXPECT_TRUE(wait_shown(window_));
        wxWindow* control = t.control(window_);
        EXPECT_NE(control, nullptr);
        if (!control) return nullptr;
        window_->Raise();
        const wxPoint inside = control->GetScreenRect().GetPosition() + wxPoint(8, 8);
        move_pointer(d(), inside.x, inside.y);
        const bool focused = pump_until([&] {
            if (!control->HasFocus()) control->SetFocus();
            return window_->IsActive() && control->HasFocus();
        });
        EXPECT_TRUE(focused) << t.name << " never took the keyboard";
        return focused ? control : nullptr;
    }

    // Presses the key with Ctrl held, or alone; true once the program has handled it (the main window is sent
    // one command more, when `sends` says it should).
    bool press(const char* key, bool with_ctrl, bool sends = true) {
        const std::size_t before = sent_.size();
        if (with_ctrl) press_key(d(), "Control_L", true);
        tap_key(d(), key);
        if (with_ctrl) press_key(d(), "Control_L", false);
        if (!sends) return pump_until([] { return false; }, std::chrono::milliseconds(200)), true;
        return pump_until([&] { return sent_.size() > before; }, std::chrono::seconds(5));
    }

    wxFrame* main_ = nullptr;
    wxWindow* slot_ = nullptr;
    wxTopLevelWindow* window_ = nullptr;
    std::vector<int> sent_;
};

TEST_F(tool_window_keys_gui_test,
       the_lists_help_and_exit_keys_run_the_main_windows_commands_from_any_of_them) {
    const struct {
        const char* key;
        bool ctrl;
        int command;
    } keys[] = {{"l", true, menu_id::opt_location_list},  {"w", true, menu_id::opt_webcam_list},
                {"f", true, menu_id::opt_favorites_list}, {"d", true, menu_id::opt_daylight},
                {"F1", false, menu_id::help_help},        {"q", true, menu_id::file_exit}};
    for (const tool& t : tools) {
        SCOPED_TRACE(t.name);
        if (!open_with_the_keyboard_on(t)) continue;
        sent_.clear();
        std::vector<int> expected;
        for (const auto& k : keys) {
            EXPECT_TRUE(press(k.key, k.ctrl)) << (k.ctrl ? "Ctrl+" : "") << k.key << " did nothing";
            expected.push_back(k.command);
        }
        EXPECT_EQ(sent_, expected);
        window_->Destroy();
        window_ = nullptr;
        slot_ = nullptr;
        pump_until([] { return false; }, std::chrono::milliseconds(50));
    }
}

TEST_F(tool_window_keys_gui_test, a_text_field_keeps_its_copy_cut_and_paste_keys) {
    for (const tool& t : tools) {
        if (!t.text_field) continue;
        SCOPED_TRACE(t.name);
        auto* field = dynamic_cast<wxTextCtrl*>(open_with_the_keyboard_on(t));
        if (!field) continue;
        field->ChangeValue("");
        sent_.clear();
        type_text(d(), "12");
        // All of it copied and pasted after itself, then cut and pasted back.
        for (const auto& [key, ctrl] : {std::pair{"a", true}, {"c", true}, {"End", false}, {"v", true}})
            press(key, ctrl, false);
        EXPECT_TRUE(pump_until([&] { return field->GetValue() == "1212"; }, std::chrono::seconds(5)))
            << field->GetValue();
        for (const auto& [key, ctrl] : {std::pair{"a", true}, {"x", true}})
            press(key, ctrl, false);
        EXPECT_TRUE(pump_until([&] { return field->GetValue().empty(); }, std::chrono::seconds(5)))
            << field->GetValue();
        press("v", true, false);
        EXPECT_TRUE(pump_until([&] { return field->GetValue() == "1212"; }, std::chrono::seconds(5)))
            << field->GetValue();
        EXPECT_TRUE(sent_.empty()) << "the main window was sent " << sent_.size() << " commands";
        window_->Destroy();
        window_ = nullptr;
        slot_ = nullptr;
        pump_until([] { return false; }, std::chrono::milliseconds(50));
    }
}

// A delete leaves nothing selected, which disables the Delete button the user pressed. The window must still
// hear its keys: Escape closes it as it did before the delete.
TEST_F(tool_window_keys_gui_test, escape_closes_a_list_window_after_its_delete_button_removed_the_row) {
    // Both rows are the user's own, whose delete asks first: answered here, as the user would.
    kept_values kept(city_prompts());
    city_prompts().question = [](const std::string&, const std::string&, const std::string&, bool*) {
        return true;
    };
    add_city("x00001", "Alameda", "CA", "US", 37.77, -122.24);
    exec("insert into regions (id, title) values ('1', 'North America')");
    exec("insert into region_map (region, country) values ('1', 'US')");
    exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'c1', 'Bridge', "
        "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 300, 15)");
    const tool windows[] = {
        {"location list",
         [](wxWindow** slot) {
             auto* w = new CCityListDialog(slot);
             const long row = w->list()->FindItem(-1, "Alameda", true);
             if (row >= 0) w->list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             return w;
         },
         [](wxTopLevelWindow* w) -> wxWindow* { return static_cast<CCityListDialog*>(w)->delete_button(); }},
        {"webcam list",
         [](wxWindow** slot) {
             auto* w = new CWebcamListDialog(slot);
             if (webcam_tree_node* node = w->tree()->find("w1")) w->tree()->SelectItem(node->item());
             return w;
         },
         [](wxTopLevelWindow* w) -> wxWindow* {
             return static_cast<CWebcamListDialog*>(w)->delete_button();
         }},
    };
    for (const tool& w : windows) {
        SCOPED_TRACE(w.name);
        wxWindow* remove = open_with_the_keyboard_on(w);
        if (!remove) continue;
        ASSERT_TRUE(remove->IsEnabled()) << "no row selected to delete";
        tap_key(d(), "space");
        EXPECT_TRUE(pump_until([&] { return !remove->IsEnabled(); })) << "the key press deleted nothing";
        pump_until([] { return false; }, std::chrono::milliseconds(300));
        tap_key(d(), "Escape");
        EXPECT_TRUE(pump_until([&] { return slot_ == nullptr; })) << "Escape left the window open";
        if (slot_) slot_->Destroy();
        window_ = nullptr;
        slot_ = nullptr;
        pump_until([] { return false; }, std::chrono::milliseconds(50));
    }
}

}  // namespace
