/*
 * Runs the screen-saver settings dialog. current_screen_saver_choices reads the four global flags,
 * and the dialog shows them as check boxes. On OK, run_screen_saver_settings reads the boxes back
 * and stores them with store_screen_saver_choices, which writes the database first and only then
 * the globals. The dialog is the application's top window only while it runs modally.
 */
#include "mv2_win/screen_saver_settings_dialog.h"
#include "mv2_win/wx_text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>

#include <boost/format.hpp>

#include "foundation/db/db_error.h"
#include "foundation/db/registry.h"
#include "foundation/log.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/program_icons.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

constexpr int id_weather = 1092;
constexpr int id_clouds = 1093;
constexpr int id_quakes = 1094;
constexpr int id_rotating = 1095;

// Unlike ui_wx_or, this uses the built-in text only when no UI texts are loaded at all; once they
// are loaded, whatever ui_wx returns for the key is shown.
wxString template_text(const char* key, const char* resource_text) {
    if (!ui_texts_loaded()) return wxString::FromUTF8(resource_text);
    return ui_wx(key);
}

}  // namespace

screen_saver_choices current_screen_saver_choices() {
    // The field order is weather, clouds, quakes, rotating, the same order choices() uses.
    return {screen_saver_weather, screen_saver_clouds, screen_saver_quakes, screen_saver_rotating};
}

void store_screen_saver_choices(const screen_saver_choices& c) {
    // One transaction: the screen saver never starts with half of a choice stored.
    try {
        db::connection& conn = db::get_connection();
        conn.begin();
        set_app_setting(conn, "screen_saver_rotating", c.rotating ? 1 : 0);
        set_app_setting(conn, "screen_saver_weather", c.weather ? 1 : 0);
        set_app_setting(conn, "screen_saver_clouds", c.clouds ? 1 : 0);
        set_app_setting(conn, "screen_saver_quakes", c.quakes ? 1 : 0);
        conn.commit();
    } catch (const db::db_error& e) {
        log_line(std::string("the screen-saver settings were not stored: ") + e.what());
        return;
    }
    // The globals change only after the commit succeeds, so after a database error they still
    // match what is stored.
    screen_saver_rotating = c.rotating;
    screen_saver_weather = c.weather;
    screen_saver_clouds = c.clouds;
    screen_saver_quakes = c.quakes;
}

CScreenSaverSettingsDialog::CScreenSaverSettingsDialog(wxWindow* parent, const screen_saver_choices& initial)
    : wxDialog(parent, wxID_ANY, template_text("settings:title", "Mirovanta Settings"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX) {
    SetIcon(program_icon(large_program_icon));
    const dialog_units du(this);
    SetClientSize(du.size(220, 70));
    auto* ok = new wxButton(this, wxID_OK, ui_wx_or("button:ok", "OK"), du.point(160, 5), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, ui_wx_or("button:cancel", "Cancel"), du.point(160, 23), du.size(50, 14));
    // Each box sits 13 dialog units below the previous one, from y 5 to 44, in the left column
    // beside the buttons.
    const auto box = [&](int id, const char* key, const char* text, int y, bool value) {
        auto* b = new wxCheckBox(this, id, template_text(key, text), du.point(10, y), du.size(100, 10));
        b->SetValue(value);
        return b;
    };
    weather_ = box(id_weather, "tool:fcst:show", "Show Weather", 5, initial.weather);
    clouds_ = box(id_clouds, "tool:cloud:show", "Show Clouds", 18, initial.clouds);
    quakes_ = box(id_quakes, "tool:quake:show", "Show Earthquakes", 31, initial.quakes);
    rotating_ = box(id_rotating, "prefs:rotate", "Rotate Earth", 44, initial.rotating);
    ok->SetDefault();
    ok->SetFocus();
    install_closing_keys(this);
}

screen_saver_choices CScreenSaverSettingsDialog::choices() const {
    return {weather_->GetValue(), clouds_->GetValue(), quakes_->GetValue(), rotating_->GetValue()};
}

bool run_screen_saver_settings(wxWindow* parent) {
    CScreenSaverSettingsDialog dialog(parent, current_screen_saver_choices());
    // The dialog lives on this stack frame, so the top-window pointer is cleared again before the
    // dialog is destroyed.
    if (wxTheApp) wxTheApp->SetTopWindow(&dialog);
    const bool ok = dialog.ShowModal() == wxID_OK;
    if (wxTheApp) wxTheApp->SetTopWindow(nullptr);
    // On OK the result is true even when storing fails, since the store only logs its error.
    if (!ok) return false;
    const screen_saver_choices c = dialog.choices();
    log_line((boost::format("show_weather: %1%") % (c.weather ? 1 : 0)).str());
    store_screen_saver_choices(c);
    return true;
}
