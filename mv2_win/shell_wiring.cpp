#include "mv2_win/shell_wiring.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include "engine/earth_hooks.h"
#include "mv2_win/app_state.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/splash_window.h"
#include "mv2_win/x11_keys.h"
#include "platform/os/browser.h"
#include "platform/os/cursor.h"
#include "platform/os/keys.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/splash_status.h"

namespace {

void show_cursor(int kind) {
    static wxStockCursor const kinds[] = {wxCURSOR_HAND,  wxCURSOR_SIZING, wxCURSOR_MAGNIFIER,
                                          wxCURSOR_CROSS, wxCURSOR_SIZEWE, wxCURSOR_SIZENS,
                                          wxCURSOR_ARROW, wxCURSOR_WAIT};
    if (kind < 1 || kind > 8) return;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (kind == cursor_wait) {
        wxSetCursor(wxCursor(wxCURSOR_WAIT));
        return;
    }
    wxSetCursor(wxNullCursor);
    if (top) top->SetCursor(wxCursor(kinds[kind - 1]));
}

}  // namespace

void install_shell_hooks() {
    set_key_state_reader(x11_key_is_down);
    set_cursor_hook(show_cursor);
    set_kiosk_mode_hook([] { return kiosk_mode; });
    make_splash_window = make_wx_splash_window;
    presentation_mode_hook = [] { return presentation_mode; };
    earth_hooks::presentation_mode = [] { return presentation_mode; };
    engine_start_mode_hook = [] { return app_mode; };
    question_dialog_hook = [](const std::string& text, const std::string& first, const std::string& second,
                              bool& checked) {
        // The dialog's flag is "keep warning", the opposite of the box.
        bool keep = !checked;
        const bool ok = question_dialog(text, first, second, &keep);
        checked = !keep;
        return ok;
    };
}
