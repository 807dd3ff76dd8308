#include "mv2_win/earth_app.h"
#include "mv2_win/wx_text.h"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/msgdlg.h>

#include <boost/format.hpp>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/database_location.h"
#include "engine/engine_mode.h"
#include "foundation/db/registry.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "mv2_win/agreement_dialog.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/daylight_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/earth_view.h"
#include "mv2_win/engine_link.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/media_check.h"
#include "mv2_win/preview_window.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/screen_saver_settings_dialog.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/tool_window_slot.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_ui_loop.h"
#include "mv2_win/x11_host.h"
#include "mv2_win/x11_keys.h"
#include "platform/os/cursor.h"
#include "platform/os/folders.h"
#include "platform/os/keys.h"
#include "platform/os/registry.h"
#include "store/splash_status.h"

namespace {

// The process's exit status. A toolkit that cannot start (no display) never reaches the start-up: that counts
// as a failure.
int process_exit_code = 1;

constexpr const char* profile_key = "Software\\CorvaneSoftware\\Mirovanta";
constexpr const char* agreement_value = "agreement_accepted";

constexpr int host_poll_ms = 100;

// The splash held the keyboard; once it is gone the input focus falls back to the root window, and with no
// window manager to hand it on a user's first key presses would reach no window. The main window takes the
// input focus itself, in front, with its globe holding the keyboard. The current server time is used: the
// last key the program saw may be older than the splash's going, and a focus request dated before the last
// focus change is ignored.
void take_keyboard(CEarthFrame& frame) {
    frame.Raise();
    if (GdkWindow* w = gtk_widget_get_window(frame.GetHandle())) gdk_window_focus(w, GDK_CURRENT_TIME);
    frame.view()->SetFocus();
}

double whole_second_now() {
    return std::floor(julian_now() * 86400.0) / 86400.0;
}

std::vector<std::string> argument_list(int argc, wxChar** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(wxString(argv[i]).utf8_string());
    return args;
}

std::string command_line_text(int argc, wxChar** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += wxString(argv[i]).utf8_string();
    }
    return text;
}

void start_up_message(const std::string& text, long icon = wxICON_ERROR) {
    wxMessageBox(text_to_wx(text), "Mirovanta", wxOK | icon);
}

// The database notices may run to fifty: their box scrolls where the text is taller than the screen.
void start_up_notices(const std::string& text) {
    CNoticeDialog box(nullptr, text, nullptr);
    box.SetTitle("Mirovanta");
    box.ShowModal();
}

// A cancelled start-up whose server request would not stop: that thread may still use the connections, the
// log and the splash, so nothing is taken down under it and the process ends here. Each import it may be in
// is one transaction, and "init_time" is stored only after the server step, so nothing half done is kept.
[[noreturn]] void end_leaving_work_running() {
    log_line("a server request of the start-up was left running; ending without waiting for it");
    log_close();
    std::fflush(nullptr);
    std::_Exit(process_exit_code);
}

}  // namespace

int application_exit_code() {
    return process_exit_code;
}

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
    report_error(std::string(file.utf8_str().data()) + ":" + std::to_string(line) + " " +
                 func.utf8_str().data() + ": " + cond.utf8_str().data() + " " + msg.utf8_str().data());
}

}  // namespace

bool CEarthApp::start_up() {
    // A write past the file-size limit then fails with EFBIG, which the database reports as a full disk,
    // instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    wxSetAssertHandler(report_toolkit_assert);
    // Numbers in SQL, settings and XML are written and read in the C locale whatever the toolkit chose.
    std::setlocale(LC_NUMERIC, "C");
    app_mode_ = mode_application;
    SetVendorName("CorvaneSoftware");
    SetAppName("Mirovanta");
    loop_ = std::make_unique<wx_ui_loop>();
    set_current_ui_loop(loop_.get());
    wire_application();
    install_dialog_placement();

    const host_choice host =
        parse_host_arguments(argument_list(argc, argv), std::getenv("XSCREENSAVER_WINDOW"));
    switch (host.request) {
        case host_request::send_screen_save: {
            const int sent = send_screen_save_message();
            if (sent <= 0) report_error("mirovanta: no running Mirovanta window to switch");
            process_exit_code = sent > 0 ? 0 : 1;
            return false;
        }
        case host_request::invalid:
            report_error("mirovanta: " + host.error);
            process_exit_code = 2;
            return false;
        case host_request::root:
        case host_request::window:
            // The host's conventions run the screen saver inside its window; the host ends it.
            choice_.mode = mode_screen_saver;
            hosted_ = true;
            break;
        case host_request::none:
            choice_ = parse_command_line(command_line_text(argc, argv));
            if (!choice_.proceed) {
                process_exit_code = 1;
                return false;
            }
            break;
    }
    app_mode_ = choice_.mode;

    if (key_is_down(virtual_key_c)) logging_enabled = true;
    if (app_mode_ != mode_preview) log_open(os::join_path(os::desktop_folder(), "mirovanta_log.txt"));
    presentation_mode = app_mode_ != mode_application;
    install_termination_handler();

    if (hosted_ && !open_host(host.window ? host.window : root_window_id())) return false;
    if (app_mode_ == mode_preview) return start_preview();
    if (app_mode_ == mode_change_password) {
        // Changing a screen-saver password belongs to another system's password store; there is none here.
        process_exit_code = 0;
        return false;
    }

    const located_database database = locate_database();
    if (!database) {
        // The reason names the file or folder and what is wrong with it.
        start_up_message(database.database_problem.empty() ? database_location_error
                                                           : database.database_problem);
        process_exit_code = 1;
        return false;
    }
    // A damaged file was kept aside, at this start or at a screen saver's since the last interactive one:
    // say where before anything else starts on the new database.
    if (app_mode_ == mode_application) {
        std::string notices = waiting_database_notices();
        // A notice that could not wait beside the database (its folder is full) is still told now.
        if (notices.find(database.database_notice) == std::string::npos)
            notices += (notices.empty() ? "" : "\n\n") + database.database_notice;
        if (!notices.empty()) {
            log_line(notices);
            start_up_notices(notices);
            forget_database_notices();
        }
    }

    // Asked again until a start-up has completed after an acceptance, so that a start that crashed or was
    // declined leaves the next start asking.
    if (app_mode_ == mode_application && (database.database_new || !agreement_recorded())) {
        if (!run_agreement_dialog(nullptr)) {
            log_line("agreement declined");
            if (database.database_new) {
                db::close_all_connections();
                std::remove(db::database_path().c_str());
            }
            process_exit_code = 1;
            return false;
        }
        log_line("agreement accepted");
    }

    // A host's window is the screen saver's whole screen: no splash window over it.
    const bool splash = (app_mode_ == mode_application || app_mode_ == mode_screen_saver) && !hosted_;
    if (splash) {
        log_line("creating spash window");
        splash_show();
    }

    const media_check_result media = check_media();
    if (!media.ok) {
        log_line(media.message);
        splash_close();
        // Only the interactive application says why; the screen-saver modes end silently.
        if (app_mode_ == mode_application) start_up_message(media.message);
        process_exit_code = 1;
        return false;
    }
    media_initialized_ = true;

    log_line("initializing earth core");
    if (!engine_link::startup(app_mode_)) {
        log_line("earth core init failed");
        process_exit_code = 1;
        if (engine_link::startup_left_work_running()) end_leaving_work_running();
        splash_close();
        return false;
    }
    engine_started_ = true;

    if (app_mode_ == mode_screen_saver_settings) {
        // With a handle the dialog belongs to the active window of this program, when it has one.
        run_screen_saver_settings(choice_.handle != 0 ? wxGetActiveWindow() : nullptr);
        process_exit_code = 0;
        return false;
    }

    if (app_mode_ == mode_screen_saver) {
        presentation_mode = true;
        if (!hosted_) {
            full_screen_state_ = 2;
            saved_cursor_ = wxGetMousePosition();
        }
    }
    full_screen_event_filter = [this](wxEvent& e, filter_window w) { return filter_input(e, w); };
    full_screen_is_on = [this] { return full_screen_state_ != 0; };

    full_screen_start_time_ = whole_second_now();
    // The command line was read when the mode was chosen; the line keeps the log's order of start-up steps.
    log_line("ParseCommandLine()");
    log_line("ProcessShellCommand()");
    auto* frame = hosted_ ? new CEarthFrame(true, wxSize(host_->geometry().width, host_->geometry().height))
                          : new CEarthFrame(full_screen_state_ != 0);
    frame_ = frame;
    // Nothing reaches the main window through the application once it is gone.
    frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame && frame_ == frame) frame_ = nullptr;
        event.Skip();
    });
    SetTopWindow(frame);
    if (hosted_ && !host_->embed(*frame)) {
        log_line("the host's window went away before the globe was shown");
        frame->Destroy();
        process_exit_code = 0;
        return false;
    }
    log_line("showing main window");
    frame->SetTitle("Mirovanta");
    frame->Show();
    // Made over the whole screen already, a full screen only has to hide the cursor.
    if (full_screen_state_ == 2) hide_full_screen_cursor();
    if (!hosted_) take_keyboard(*frame);
    if (app_mode_ == mode_application) {
        listen_for_screen_save_message(*frame, [this] { on_screen_save_message(); });
        record_agreement();
    }
    if (hosted_) start_host_timer();
    process_exit_code = 0;
    Bind(wxEVT_ACTIVATE_APP, &CEarthApp::on_activate_app, this);
    return true;
}

unsigned long CEarthApp::root_window_id() const {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    const unsigned long root = DefaultRootWindow(d);
    XCloseDisplay(d);
    return root;
}

bool CEarthApp::open_host(unsigned long id) {
    host_ = host_window::open(id);
    if (host_) return true;
    // A window id that names no window here is the host's mistake: say so and end with the usage status.
    const std::string text = (boost::format("no window 0x%1$x on this display") % id).str();
    report_error("mirovanta: " + text);
    log_line(text);
    process_exit_code = 2;
    return false;
}

bool CEarthApp::start_preview() {
    if (!open_host(static_cast<unsigned long>(std::max<std::int64_t>(choice_.handle, 0)))) return false;
    auto* preview = new CPreviewWnd(wxSize(host_->geometry().width, host_->geometry().height));
    SetTopWindow(preview);
    if (!host_->embed(*preview)) {
        preview->Destroy();
        process_exit_code = 0;
        return false;
    }
    preview->Show();
    start_host_timer();
    process_exit_code = 0;
    return true;
}

void CEarthApp::start_host_timer() {
    // The host's window is watched on a connection of its own, read between the toolkit's events.
    host_timer_ = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &CEarthApp::on_host_timer, this, host_timer_->GetId());
    host_timer_->Start(host_poll_ms);
}

void CEarthApp::on_host_timer(wxTimerEvent&) {
    if (!host_) return;
    const bool alive = host_->poll([this](host_geometry g) {
        if (wxWindow* top = GetTopWindow()) top->SetSize(g.width, g.height);
    });
    if (alive) return;
    host_timer_->Stop();
    log_line("the host's window is gone; ending");
    close_main_window();
}

void CEarthApp::close_main_window() {
    if (close_posted_) return;
    close_posted_ = true;
    CallAfter([this] {
        if (wxWindow* top = GetTopWindow())
            top->Close(true);
        else
            ExitMainLoop();
    });
}

namespace {

gboolean on_terminate_signal(gpointer app) {
    log_line("terminated by the host");
    static_cast<CEarthApp*>(app)->request_close();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void CEarthApp::request_close() {
    process_exit_code = 0;
    close_main_window();
}

void CEarthApp::install_termination_handler() {
    // The host ends a screen saver, and a desktop session that ends ends the program, with SIGTERM: it ends
    // like a close of its window, in the UI thread, so that what the user set is kept.
    g_unix_signal_add(SIGTERM, on_terminate_signal, this);
}

void CEarthApp::set_list_windows_shown(bool shown) {
    // The favourite views keep their state over the full screen.
    for (wxWindow* w : {daylight_window_, city_list_window_, webcam_list_window_})
        if (w) w->Show(shown);
}

void CEarthApp::set_full_screen(bool on) {
    if (on == (full_screen_state_ != 0)) return;
    if (!on && full_screen_state_ == 2) {
        // The screen-saver mode ends by closing the application.
        close_main_window();
        return;
    }
    full_screen_state_ = on ? 1 : 0;
    presentation_mode = on;
    CEarthFrame* frame = frame_;
    if (!frame) return;
    if (on) {
        if (frame->IsIconized()) {
            frame->Iconize(false);
            restore_minimized_ = true;
        }
        saved_cursor_ = wxGetMousePosition();
        frame->save_window_rect();
        saved_style_ = frame->GetWindowStyleFlag();
        saved_ex_style_ = frame->GetExtraStyle();
        frame->show_full_screen(true);
        set_list_windows_shown(false);
        hide_full_screen_cursor();
        frame->SetCursor(wxCursor(wxCURSOR_BLANK));
        if (frame->view()) frame->view()->SetCursor(wxCursor(wxCURSOR_BLANK));
    } else {
        frame->show_full_screen(false);
        frame->SetWindowStyleFlag(saved_style_);
        frame->SetExtraStyle(saved_ex_style_);
        frame->restore_window_rect();
        if (restore_minimized_) frame->Iconize(true);
        set_list_windows_shown(true);
        show_full_screen_cursor();
        frame->SetCursor(wxNullCursor);
        if (frame->view()) frame->view()->SetCursor(wxNullCursor);
        set_cursor_kind(engine_link::cursor_kind());
    }
}

void CEarthApp::on_screen_save_message() {
    if (full_screen_state_ != 0 || !frame_) return;
    log_line("screen save message");
    full_screen_start_time_ = whole_second_now();
    set_full_screen(true);
}

namespace {

full_screen_input classify(wxEvent& e) {
    const wxEventType t = e.GetEventType();
    if (t == wxEVT_KEY_DOWN) return full_screen_input::key_down;
    if (t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN)
        return full_screen_input::button_down;
    if (t == wxEVT_MOTION) return full_screen_input::mouse_move;
    if (t == wxEVT_SET_CURSOR) return full_screen_input::set_cursor;
    if (t == wxEVT_SHOW)
        return static_cast<wxShowEvent&>(e).IsShown() ? full_screen_input::shown : full_screen_input::other;
    if (t == wxEVT_HELP || t == wxEVT_CONTEXT_MENU) return full_screen_input::help;
    if (t == wxEVT_NAVIGATION_KEY) return full_screen_input::close_request;
    if (t == wxEVT_CLOSE_WINDOW && static_cast<wxCloseEvent&>(e).CanVeto())
        return full_screen_input::close_request;
    return full_screen_input::other;
}

}  // namespace

bool CEarthApp::filter_input(wxEvent& event, filter_window window) {
    if (full_screen_state_ == 0) return false;
    const full_screen_input input = classify(event);
    if (input == full_screen_input::other) return false;
    const bool grace = full_screen_grace_passed(julian_now(), full_screen_start_time_);
    const bool moved = wxGetMousePosition() != saved_cursor_;
    const full_screen_verdict v = full_screen_filter(input, window, grace, moved);
    if (v.hide_cursor) {
        if (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject())) w->SetCursor(wxCursor(wxCURSOR_BLANK));
        // The cursor stays hidden: the window's own choice of cursor would show it again.
        if (input == full_screen_input::set_cursor) return true;
    }
    if (input == full_screen_input::close_request && event.GetEventType() == wxEVT_CLOSE_WINDOW)
        static_cast<wxCloseEvent&>(event).Veto();
    if (!v.log_text.empty()) log_line(v.log_text);
    if (v.end_full_screen) set_full_screen(false);
    return v.swallow;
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
    show_tool_window(city_list_window_, [this] { return new CCityListDialog(&city_list_window_); });
}

void CEarthApp::open_webcam_list() {
    show_tool_window(webcam_list_window_, [this] { return new CWebcamListDialog(&webcam_list_window_); });
}

void CEarthApp::close_tool_windows() {
    for (wxWindow** w : {&daylight_window_, &favorites_window_, &city_list_window_, &webcam_list_window_}) {
        wxWindow* window = std::exchange(*w, nullptr);
        if (!window) continue;
        // A window left open keeps its place as its close box keeps it; one that Escape hid keeps none.
        if (window->IsShown())
            window->Close(true);
        else
            window->Destroy();
    }
    close_webcam_windows();
}

int CEarthApp::OnExit() {
    shut_down();
    return wxApp::OnExit();
}

void CEarthApp::open_tool_window(tool_window which) {
    switch (which) {
        case tool_window::daylight_animation:
            show_tool_window(daylight_window_, [this] { return new CDaylightDialog(&daylight_window_); });
            break;
        case tool_window::favorites:
            show_tool_window(favorites_window_, [this] { return new CFavoritesDialog(&favorites_window_); });
            break;
        case tool_window::city_list:
            open_city_list();
            break;
        case tool_window::webcam_list:
            open_webcam_list();
            break;
    }
}

void CEarthApp::shut_down() {
    if (shut_down_) return;
    shut_down_ = true;
    if (host_timer_) host_timer_->Stop();
    stop_listening_for_screen_save_message();
    full_screen_event_filter = [](wxEvent&, filter_window) { return false; };
    full_screen_is_on = [] { return false; };
    close_tool_windows();
    splash_close();
    // A worker waiting for a proxy prompt must not hold up the threads' stop below.
    close_proxy_prompts();
    if (app_mode_ != mode_preview && app_mode_ != mode_change_password) {
        // Settings are written only by an interactive run whose engine start-up succeeded.
        engine_link::shutdown(app_mode_ == mode_application && engine_started_);
    }
    media_initialized_ = false;
    log_line("shutdown complete");
    log_close();
    x11_keys_close();
    set_current_ui_loop(nullptr);
    host_.reset();
}
