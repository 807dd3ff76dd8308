#include "mv2_win/dialog_layout.h"

#include <gtk/gtk.h>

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

void enable_keeping_keys(wxWindow* control, bool enabled, wxWindow* next) {
    control->Enable(enabled);
    if (enabled || !next) return;
    wxWindow* top = wxGetTopLevelParent(control);
    if (!top || !GTK_IS_WINDOW(top->GetHandle())) return;
    // The window's own record of its focus: it holds even while another window is active, as when a
    // question asked before a delete has just closed.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top->GetHandle()));
    if (!focus || !gtk_widget_is_sensitive(focus)) next->SetFocus();
}
