// Placing controls of dialog templates measured in dialog units, and the closing keys the program's dialogs
// and tool windows share.
#pragma once

#include <wx/dialog.h>

// Converts template positions and sizes in dialog units for one dialog (its font decides the unit).
class dialog_units {
  public:
    explicit dialog_units(wxWindow* dialog) : dialog_(dialog) {}
    wxPoint point(int x, int y) const { return wxDLG_UNIT(dialog_, wxPoint(x, y)); }
    wxSize size(int w, int h) const { return wxDLG_UNIT(dialog_, wxSize(w, h)); }

  private:
    wxWindow* dialog_;
};

// Escape and the close box end a modal dialog as Cancel (never as a press of its OK button), and the
// dialog's own closing steps run in either case.
void install_closing_keys(wxDialog* dialog);

// A tool window answers Escape as its close box does: its closing steps run (its place is kept) and it lets
// go of itself. Every tool window the same way.
void close_on_escape(wxTopLevelWindow* window);

// Enables or disables the control. A control disabled while it has the keyboard hands it to `next`: the
// toolkit would leave its window with no control focused, and such a window hears no key, not even Escape.
void enable_keeping_keys(wxWindow* control, bool enabled, wxWindow* next);
