#include "mv2_win/main_window_keys.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <set>

namespace {

int toolkit_key(int key) {
    switch (key) {
        case key_insert:
            return WXK_INSERT;
        case key_delete:
            return WXK_DELETE;
        case key_backspace:
            return WXK_BACK;
        case key_f1:
            return WXK_F1;
        case key_f6:
            return WXK_F6;
        default:
            return key;
    }
}

// The command goes to the main window as its own keys and menu send it, after the key's handling is over:
// the command may close the window the key was pressed in.
void send_to_main_window(wxCommandEvent& event) {
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!main || dynamic_cast<wxDialog*>(main)) return;
    wxPostEvent(main->GetEventHandler(), wxCommandEvent(wxEVT_MENU, event.GetId()));
}

}  // namespace

wxAcceleratorTable accelerator_table_of(const std::vector<accelerator_def>& keys) {
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& a : keys) {
        int flags = wxACCEL_NORMAL;
        if (a.ctrl) flags |= wxACCEL_CTRL;
        if (a.shift) flags |= wxACCEL_SHIFT;
        if (a.alt) flags |= wxACCEL_ALT;
        entries.emplace_back(flags, toolkit_key(a.key), toolkit_id(a.command));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

void take_main_window_keys(wxTopLevelWindow* window) {
    const std::vector<accelerator_def> keys = tool_window_accelerators();
    window->SetAcceleratorTable(accelerator_table_of(keys));
    std::set<int> commands;
    for (const auto& a : keys)
        commands.insert(a.command);
    for (const int command : commands)
        window->Bind(wxEVT_MENU, &send_to_main_window, toolkit_id(command));
}
