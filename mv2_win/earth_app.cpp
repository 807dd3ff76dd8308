#include "mv2_win/earth_app.h"

#include <wx/msgdlg.h>

#include <clocale>
#include <cmath>
#include <cstdio>

#include "engine/database_location.h"
#include "engine/engine_mode.h"
#include "foundation/db/registry.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "mv2_win/agreement_dialog.h"
#include "mv2_win/app_state.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/engine_link.h"
#include "mv2_win/media_check.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/wx_ui_loop.h"
#include "mv2_win/x11_keys.h"
#include "platform/os/folders.h"
#include "platform/os/keys.h"
#include "platform/os/registry.h"
#include "store/splash_status.h"

namespace {

constexpr const char* profile_key = "Software\\CorvaneSoftware\\Mirovanta";
constexpr const char* agreement_value = "agreement_accepted";

std::string command_line_text(int argc, wxChar** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += wxString(argv[i]).utf8_string();
    }
    return text;
}

void start_up_message(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), "Mirovanta", wxOK | wxICON_ERROR);
}

}  // namespace

// A toolkit that cannot start (no display) never reaches the start-up: that counts as a failure.
int application_exit_code = 1;

bool agreement_recorded() {
    registry_key key(registry_root::current_user);
    return key.open(profile_key) && key.read_dword(agreement_value) == 1;
}

void record_agreement() {
    registry_key key(registry_root::current_user);
    if (!key.open(profile_key, registry_access::write) || !key.write_dword(agreement_value, 1))
        log_line("the accepted agreement could not be recorded");
}

CEarthApp::CEarthApp() = default;
CEarthApp::~CEarthApp() = default;

bool CEarthApp::OnInit() {
    if (start_up()) return true;
    shut_down();
    return false;
}

namespace {

// A failed toolkit check is written to the error stream; it never stops the program with a dialog.
void report_toolkit_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                           const wxString& msg) {
    std::fprintf(stderr, "%s:%d %s: %s %s\n", file.utf8_str().data(), line, func.utf8_str().data(),
                 cond.utf8_str().data(), msg.utf8_str().data());
}

}  // namespace

bool CEarthApp::start_up() {
    wxSetAssertHandler(report_toolkit_assert);
    // Numbers in SQL, settings and XML are written and read in the C locale whatever the toolkit chose.
    std::setlocale(LC_NUMERIC, "C");
    app_mode = mode_application;
    SetVendorName("CorvaneSoftware");
    SetAppName("Mirovanta");
    loop_ = std::make_unique<wx_ui_loop>();
    set_current_ui_loop(loop_.get());
    wire_application();

    choice_ = parse_command_line(command_line_text(argc, argv));
    if (!choice_.proceed) {
        application_exit_code = 1;
        return false;
    }
    app_mode = choice_.mode;

    if (key_is_down(virtual_key_c)) logging_enabled = true;
    if (app_mode != mode_preview) log_open(os::join_path(os::desktop_folder(), "mirovanta_log.txt"));
    presentation_mode = app_mode != mode_application;

    if (app_mode != mode_application) {
        // The screen-saver windows are not part of this build: these modes end here, cleanly.
        log_line("screen saver mode " + std::to_string(app_mode) + " is not available; ending");
        application_exit_code = 0;
        return false;
    }

    if (!locate_database()) {
        // A database held by another running instance is not a permissions problem: say which it is.
        start_up_message(database_in_use ? database_in_use_error : database_location_error);
        application_exit_code = 1;
        return false;
    }

    // Asked again until a start-up has completed after an acceptance, so that a start that crashed or was
    // declined leaves the next start asking.
    if (database_new || !agreement_recorded()) {
        if (!run_agreement_dialog(nullptr)) {
            log_line("agreement declined");
            if (database_new) {
                db::close_all_connections();
                std::remove(db::database_path().c_str());
            }
            application_exit_code = 1;
            return false;
        }
        log_line("agreement accepted");
    }

    log_line("creating spash window");
    splash_show();

    const media_check_result media = check_media();
    if (!media.ok) {
        log_line(media.message);
        splash_close();
        start_up_message(media.message);
        application_exit_code = 1;
        return false;
    }
    media_initialized = true;

    log_line("initializing earth core");
    if (!engine_link::startup(app_mode)) {
        log_line("earth core init failed");
        splash_close();
        application_exit_code = 1;
        return false;
    }
    engine_started_ = true;

    full_screen_start_time = std::floor(julian_now() * 86400.0) / 86400.0;
    log_line("ProcessShellCommand()");
    auto* frame = new CEarthFrame(full_screen_state_ != 0);
    frame_ = frame;
    SetTopWindow(frame);
    log_line("showing main window");
    frame->SetTitle("Mirovanta");
    frame->Show();
    record_agreement();
    application_exit_code = 0;
    Bind(wxEVT_ACTIVATE_APP, &CEarthApp::on_activate_app, this);
    return true;
}

void CEarthApp::on_activate_app(wxActivateEvent& event) {
    if (engine_link::has_core()) {
        if (event.GetActive())
            engine_link::activate();
        else
            engine_link::deactivate();
    }
    event.Skip();
}

void CEarthApp::open_city_list() {
    if (!city_list_window_) city_list_window_ = new CCityListDialog(&city_list_window_);
    city_list_window_->Show();
    city_list_window_->Raise();
    city_list_window_->SetFocus();
}

void CEarthApp::open_webcam_list() {
    if (!webcam_list_window_) webcam_list_window_ = new CWebcamListDialog(&webcam_list_window_);
    webcam_list_window_->Show();
    webcam_list_window_->Raise();
    webcam_list_window_->SetFocus();
}

int CEarthApp::OnExit() {
    shut_down();
    return wxApp::OnExit();
}

void CEarthApp::shut_down() {
    if (shut_down_) return;
    shut_down_ = true;
    for (wxWindow** w : {&daylight_window_, &favorites_window_, &city_list_window_, &webcam_list_window_}) {
        if (*w) (*w)->Destroy();
        *w = nullptr;
    }
    close_webcam_windows();
    splash_close();
    if (app_mode != mode_preview && app_mode != mode_change_password) {
        // Settings are written only by an interactive run whose engine start-up succeeded.
        engine_link::shutdown(app_mode == mode_application && engine_started_);
    }
    media_initialized = false;
    log_line("shutdown complete");
    log_close();
    x11_keys_close();
    set_current_ui_loop(nullptr);
}
