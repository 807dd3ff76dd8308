/*
 * Wires the program at start-up. wire_application runs the engine's own wiring, the pyramid's row
 * builders, the layer hooks and the shell's platform hooks, then give_services. give_services
 * fills one services struct per boundary (store, engine, layers, windows) with the shell's dialogs
 * and windows and moves each into its holder. application_wiring_faults then checks every holder
 * for unset members and for being given other than once, and also checks the data layers, the
 * place services and the row builders of levels 1 to 10. forget_service_gives resets the give
 * counts so that a test can wire again and still expect one give per struct.
 */
#include "mv2_win/shell_wiring.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include "engine/services.h"
#include "engine/tile_set.h"
#include "engine/wiring.h"
#include "imaging/data_layer.h"
#include "imaging/place_services.h"
#include "layers/services.h"
#include "layers/weather_layer.h"
#include "layers/wiring.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/earth_app.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/screen_saver.h"
#include "mv2_win/splash_window.h"
#include "mv2_win/user_rows_window.h"
#include "mv2_win/webcam_dialog.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_services.h"
#include "mv2_win/x11_keys.h"
#include "platform/os/browser.h"
#include "platform/os/cursor.h"
#include "platform/os/hooks.h"
#include "pyramid/row_builder.h"
#include "store/services.h"
#include "store/splash_status.h"

namespace {

// Maps a cursor kind onto a stock cursor by its distance from `rotate`, so `rotate` takes the
// table's first entry. The wait cursor is set for the whole application; every other kind goes on
// the top window.
void show_cursor(cursor_kind kind) {
    // By kind, from `rotate` to `wait`.
    static wxStockCursor const kinds[] = {wxCURSOR_HAND,  wxCURSOR_SIZING, wxCURSOR_MAGNIFIER,
                                          wxCURSOR_CROSS, wxCURSOR_SIZEWE, wxCURSOR_SIZENS,
                                          wxCURSOR_ARROW, wxCURSOR_WAIT};
    // Kinds outside the table's range are ignored, which keeps the index inside the table.
    if (kind < cursor_kind::rotate || kind > cursor_kind::wait) return;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // Over the screen-saver full screen no cursor shows, whatever the globe would choose.
    if (full_screen_cursor_hidden()) return;
    if (kind == cursor_kind::wait) {
        wxSetCursor(wxCursor(wxCURSOR_WAIT));
        return;
    }
    // The global cursor overrides any window's own, so clearing it here is what lets the top
    // window's cursor show after an earlier wait cursor.
    wxSetCursor(wxNullCursor);
    if (top) top->SetCursor(wxCursor(kinds[static_cast<int>(kind) - static_cast<int>(cursor_kind::rotate)]));
}

}  // namespace

void wire_shell() {
    set_key_state_reader(x11_key_is_down);
    set_cursor_hook(show_cursor);
    // Every page the program opens, from a menu, a link label or an icon on the globe, tells alike.
    set_page_not_opened_hook(tell_page_not_opened);
}

void wire_application() {
    wire_engine();
    install_row_builders();
    install_layer_hooks();
    // give_services runs last, after every hook of the lower layers is installed.
    wire_shell();
    give_services();
}

void give_services() {
    store_services store;
    add_engine_store_services(store);
    add_layer_store_services(store);
    store.make_splash_window = make_wx_splash_window;
    store.user_rows_replaced = reload_user_rows_windows;
    store.proxy_credentials_dialog = ask_proxy_login;
    store.question_dialog = [](const std::string& text, const std::string& first, const std::string& second,
                               bool& checked) {
        // The dialog's flag is "keep warning", the opposite of the box.
        bool keep = !checked;
        // Whatever the dialog leaves in `keep` goes back to the caller's flag inverted: a caller
        // passing checked false gets keep true, and a dialog that clears keep returns checked
        // true.
        const bool ok = question_dialog(text, first, second, &keep);
        checked = !keep;
        return ok;
    };
    // Each struct is given once. A second give raises the holder's count, and
    // application_wiring_faults reports it as "store: given 2 times".
    store_services_holder().give(std::move(store));

    engine_services engine;
    // The engine's integer argument is dropped, and every engine message opens the same dialog
    // with no parent.
    engine.message_dialog = [](const std::string& text, int) { message_dialog(text, nullptr); };
    engine_services_holder().give(std::move(engine));

    // The webcam layer reaches the picture windows and the webcam editor.
    layer_services layers;
    layers.submit_refresh = submit_to_server_gate;
    layers.open_webcam_window = open_webcam_window;
    layers.run_edit_webcam = run_edit_webcam;
    layer_services_holder().give(std::move(layers));

    window_services windows;
    windows.update_weather_city_icon = [](const std::string& code, double latitude, double longitude,
                                          int range) {
        // Latitude and longitude narrow from double to float for the weather layer's city icon.
        weather::add_city_icon({code, static_cast<float>(latitude), static_cast<float>(longitude), range});
    };
    windows.favorite_fly = fly_through_core;
    window_services_holder().give(std::move(windows));
}

namespace {

// Adds one fault per unset member of the holder's struct, such as "layers: name unset". It adds
// one more when the struct was given other than exactly once, for example "engine: given 0 times"
// when give_services never ran.
template <class Services>
void note_faults(std::vector<std::string>& faults, const char* boundary,
                 const service_holder<Services>& holder) {
    for (const std::string& name : unset_services(holder.get()))
        faults.push_back(std::string(boundary) + ": " + name + " unset");
    if (holder.times_given() != 1)
        faults.push_back(std::string(boundary) + ": given " + std::to_string(holder.times_given()) +
                         " times");
}

}  // namespace

std::vector<std::string> application_wiring_faults() {
    std::vector<std::string> faults;
    note_faults(faults, "store", store_services_holder());
    note_faults(faults, "engine", engine_services_holder());
    note_faults(faults, "layers", layer_services_holder());
    note_faults(faults, "windows", window_services_holder());
    if (data_layers().layers().empty()) faults.emplace_back("layers: no data layer registered");
    if (!place_services_handed_in()) faults.emplace_back("layers: place services not handed in");
    // Levels 1 through 10 must each have a row builder; each missing level adds "pyramid: row
    // builder N".
    for (int level = 1; level <= 10; ++level)
        if (!get_row_builder(level)) faults.push_back("pyramid: row builder " + std::to_string(level));
    return faults;
}

// Resets the give count of all four holders, so a wiring run after this is counted from nought.
void forget_service_gives() {
    store_services_holder().forget_gives();
    engine_services_holder().forget_gives();
    layer_services_holder().forget_gives();
    window_services_holder().forget_gives();
}
