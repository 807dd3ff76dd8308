// A menu command that fails, out of memory included, in real windows of this process: the failure comes up
// in the notice dialog, which a key press closes, and the window and its next command go on as before.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <optional>
#include <string>
#include <vector>

#include "in_process_toolkit.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/tests/failing_commands.h"

namespace {

using namespace gui_test;

// Reads the text of each notice once it is on screen with the keyboard, then closes it with Return.
class notice_reader : public wxTimer {
  public:
    notice_reader() { Start(20); }
    std::vector<std::string> texts_;

    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen() || dialog == answered_) continue;
            Display* d = in_process_toolkit::get().display();
            if (!dialog->IsActive()) {
                // With no window manager the keyboard goes to the window under the pointer.
                const wxRect r = dialog->GetScreenRect();
                move_pointer(d, r.x + r.width / 2, r.y + r.height / 2);
                continue;
            }
            answered_ = dialog;
            const wxWindow* text = dialog->FindWindow(1044);
            texts_.push_back(text ? text->GetLabel().utf8_string() : "(no text)");
            tap_key(d, "Return");
        }
    }

  private:
    wxDialog* answered_ = nullptr;
};

class menu_failure_gui_test : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        // The main window hands its menu events to the commands, as the program's frame does.
        frame_ = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxDefaultPosition, wxSize(400, 300));
        frame_->Bind(wxEVT_MENU,
                     [](wxCommandEvent& event) { run_menu_command(command_of_toolkit_id(event.GetId())); });
        frame_->Show();
        ASSERT_TRUE(wait_shown(frame_));
        menu_services().about = [this] { ++abouts_; };
    }
    void TearDown() override {
        reset_command_services();
        if (frame_) frame_->Destroy();
        pump_until([] { return wxTopLevelWindows.IsEmpty(); });
    }
    void choose(int command) {
        frame_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, toolkit_id(command)));
    }

    wxFrame* frame_ = nullptr;
    int abouts_ = 0;
};

TEST_F(menu_failure_gui_test, a_failing_command_is_reported_and_the_program_goes_on) {
    for (const shell_test::command_failure& r : shell_test::command_failures()) {
        SCOPED_TRACE(r.name);
        menu_services().pick_file = [&r](const file_request&) -> std::optional<std::string> {
            r.fail();
            return std::nullopt;
        };
        notice_reader reader;
        choose(menu_id::file_import);
        ASSERT_TRUE(pump_until([&] { return !reader.texts_.empty(); })) << "no notice came up";
        ASSERT_TRUE(pump_until([] {
            for (wxWindow* w : wxTopLevelWindows)
                if (dynamic_cast<wxDialog*>(w) && w->IsShown()) return false;
            return true;
        })) << "the notice was closed";
        EXPECT_EQ(reader.texts_, std::vector<std::string>{r.shown});

        const int abouts = abouts_;
        choose(menu_id::help_about);
        EXPECT_TRUE(pump_until([&] { return abouts_ == abouts + 1; })) << "the next command runs";
        EXPECT_TRUE(frame_->IsShownOnScreen());
    }
}

}  // namespace
