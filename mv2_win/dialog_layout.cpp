#include "mv2_win/dialog_layout.h"

void install_closing_keys(wxDialog* dialog) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            dialog->Close();
            return;
        }
        event.Skip();
    });
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& event) {
        if (dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
}

void close_on_escape(wxTopLevelWindow* window) {
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE) {
            event.Skip();
            return;
        }
        window->Close();
    });
}
