#include "mv2_win/shell_wiring.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include "engine/hooks.h"
#include "engine/tile_set.h"
#include "engine/wiring.h"
#include "foundation/hook_registry.h"
#include "imaging/data_layer.h"
#include "imaging/place_services.h"
#include "layers/hooks.h"
#include "layers/weather_layer.h"
#include "layers/wiring.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/earth_app.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/screen_saver.h"
#include "mv2_win/splash_window.h"
#include "mv2_win/webcam_dialog.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/x11_keys.h"
#include "platform/os/cursor.h"
#include "platform/os/hooks.h"
#include "pyramid/row_builder.h"
#include "store/hooks.h"
#include "store/splash_status.h"

namespace {

void show_cursor(cursor_kind kind) {
    // By kind, from `rotate` to `wait`.
    static wxStockCursor const kinds[] = {wxCURSOR_HAND,  wxCURSOR_SIZING, wxCURSOR_MAGNIFIER,
                                          wxCURSOR_CROSS, wxCURSOR_SIZEWE, wxCURSOR_SIZENS,
                                          wxCURSOR_ARROW, wxCURSOR_WAIT};
    if (kind < cursor_kind::rotate || kind > cursor_kind::wait) return;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // Over the screen-saver full screen no cursor shows, whatever the globe would choose.
    if (full_screen_cursor_hidden()) return;
    if (kind == cursor_kind::wait) {
        wxSetCursor(wxCursor(wxCURSOR_WAIT));
        return;
    }
    wxSetCursor(wxNullCursor);
    if (top) top->SetCursor(wxCursor(kinds[static_cast<int>(kind) - static_cast<int>(cursor_kind::rotate)]));
}

}  // namespace

void wire_shell() {
    set_key_state_reader(x11_key_is_down);
    set_cursor_hook(show_cursor);
    install_hook(make_splash_window, make_wx_splash_window);
    install_hook(proxy_credentials_dialog, ask_proxy_login);
    install_hook(engine_hooks::message_dialog,
                 [](const std::string& text, int) { message_dialog(text, nullptr); });
    install_hook(question_dialog_hook, [](const std::string& text, const std::string& first,
                                          const std::string& second, bool& checked) {
        // The dialog's flag is "keep warning", the opposite of the box.
        bool keep = !checked;
        const bool ok = question_dialog(text, first, second, &keep);
        checked = !keep;
        return ok;
    });
}

void wire_tool_windows() {
    install_hook(layer_hooks::open_webcam_window, open_webcam_window);
    install_hook(layer_hooks::run_edit_webcam, run_edit_webcam);
    install_hook(update_weather_city_icon, [](const std::string& code, double latitude, double longitude,
                                              int range) {
        weather::add_city_icon({code, static_cast<float>(latitude), static_cast<float>(longitude), range});
    });
}

void wire_application() {
    wire_engine();
    install_row_builders();
    install_layer_hooks();
    wire_shell();
    wire_tool_windows();
}

std::vector<std::string> application_hooks_at_default() {
    std::vector<std::string> names;
    const auto add = [&names](const char* layer, const std::vector<std::string>& at_default) {
        for (const std::string& name : at_default)
            names.push_back(std::string(layer) + ": " + name);
    };
    add("store", store_hooks_at_default());
    add("engine", engine_hooks_at_default());
    add("layers", layer_hooks_at_default());
    if (data_layers().layers().empty()) names.emplace_back("layers: no data layer registered");
    if (!place_services_handed_in()) names.emplace_back("layers: place services");
    for (int level = 1; level <= 10; ++level)
        if (!get_row_builder(level)) names.push_back("pyramid: row builder " + std::to_string(level));
    // The shell's own hook has no plain default to compare with; that it was installed tells the same.
    if (hook_installs::count(&update_weather_city_icon) == 0)
        names.emplace_back("shell: update_weather_city_icon");
    return names;
}
