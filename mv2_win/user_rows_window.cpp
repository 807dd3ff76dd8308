#include "mv2_win/user_rows_window.h"

#include <wx/toplevel.h>

void reload_user_rows_windows() {
    for (wxWindow* w : wxTopLevelWindows) {
        // A closed window stays in the list until the next idle time, when it is deleted.
        if (w->IsBeingDeleted()) continue;
        if (auto* list = dynamic_cast<user_rows_window*>(w)) list->reload_user_rows();
    }
}
