// The windows that show the user's own rows (the lists of favourite views, cities and webcams, a webcam's
// picture) read them when they are made; one left open while an import or a database reset replaces those
// rows reads them again when told.
#pragma once

#include <wx/toplevel.h>

class user_rows_window {
  public:
    // Reads the rows again. A row the user had selected may be gone, so the user's selection is let go.
    virtual void reload_user_rows() = 0;

  protected:
    ~user_rows_window() = default;
};

// Every open window that lists the user's rows reads them again. UI thread.
void reload_user_rows_windows();

// Calls f with each open top-level window of the type. A closed window stays in the toolkit's list until
// the next idle time, so one closed but not yet deleted is left out.
template <class Window, class F>
void for_each_open_window(F&& f) {
    for (wxWindow* w : wxTopLevelWindows) {
        if (w->IsBeingDeleted()) continue;
        if (auto* window = dynamic_cast<Window*>(w)) f(*window);
    }
}
