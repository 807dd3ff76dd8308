/*
 * Carries out the menu and key commands. run_menu_command passes a command through the kiosk
 * refusal, then through the cloud, sea-temperature and map-style ranges, then a switch. Each
 * outside effect (dialogs, windows, capture, database reset, browser) goes through the
 * command_services in menu_services, whose members may be replaced; reset_command_services puts
 * the defaults back. The settings export writes a temporary file and renames it over the target.
 * The import runs away from the UI thread, with input disabled and timers held. Every failure
 * reaches the user as a sentence, and no exception leaves run_menu_command.
 */
#include "mv2_win/menu_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include <boost/format.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>

#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/earthcore.h"
#include "engine/engine_startup.h"
#include "engine/view_interface.h"
#include "foundation/db/registry.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "layers/webcam_layer.h"
#include "mv2_win/about_dialog.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/earth_app.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/file_dialog.h"
#include "mv2_win/kept_close_requests.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/preferences_dialog.h"
#include "platform/media/image_export.h"
#include "platform/os/browser.h"
#include "platform/ui_loop/off_thread.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/server_session.h"
#include "store/ui_text.h"
#include "store/user_settings.h"

namespace {

// "%1%" of a UI text replaced; a text without the placeholder is shown as it is.
std::string format_one(const std::string& text, const std::string& value) {
    try {
        boost::format f(text);
        // Too many or too few arguments are let pass: a text without %1% ignores the value, and a
        // missing argument prints nothing. A malformed directive still throws, and the text is
        // then returned unchanged.
        f.exceptions(boost::io::all_error_bits ^
                     (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        return (f % value).str();
    } catch (const boost::io::format_error&) {
        return text;
    }
}

bool capture_view(const std::string& path, std::function<void(bool, int)> done) {
    earthcore* core = earthcore::instance();
    // The result tells whether a capture was requested, not whether it was written; done learns
    // that later.
    if (!core || !core->view()) return false;
    core->view()->request_capture(path, std::move(done));
    return true;
}

void open_app_window(tool_window which) {
    // This does nothing when the application object is not a CEarthApp.
    if (auto* app = dynamic_cast<CEarthApp*>(wxTheApp)) app->open_tool_window(which);
}

void close_main_window() {
    if (CEarthFrame* frame = main_frame()) frame->Close();
}

void edit_focused_text(int command) {
    wxTextEntry* entry = focused_text_entry();
    if (!entry) return;
    // Each action runs only when the entry allows it, and a command matches at most one of the
    // four.
    if (command == menu_id::edit_undo && entry->CanUndo()) entry->Undo();
    if (command == menu_id::edit_cut && entry->CanCut()) entry->Cut();
    if (command == menu_id::edit_copy && entry->CanCopy()) entry->Copy();
    if (command == menu_id::edit_paste && entry->CanPaste()) entry->Paste();
}

void rename_main_menus() {
    if (CEarthFrame* frame = main_frame()) frame->build_menus();
}

command_services default_services() {
    command_services s;
    s.pick_file = run_file_dialog;
    s.notice = [](const std::string& text) { message_dialog(text, nullptr); };
    s.question = [](const std::string& text, const std::string& ok, const std::string& cancel) {
        return question_dialog(text, ok, cancel, nullptr);
    };
    // The about and preferences dialogs are owned by dialog_owner(), while notices and questions
    // are passed no owner.
    s.about = [] { run_about_dialog(dialog_owner()); };
    s.preferences = [] { return run_preferences_dialog(dialog_owner()); };
    s.open_window = open_app_window;
    s.capture = capture_view;
    s.reset_database = ::reset_database;
    s.rename_menus = rename_main_menus;
    s.exit_application = close_main_window;
    s.load_clouds = ::load_clouds;
    s.load_sst = ::load_sst;
    s.set_map_style = ::set_map_style;
    s.unload_webcams = webcams::unload_webcams;
    s.open_url = [](const std::string& url) { ::open_url(url); };
    s.edit_focused = edit_focused_text;
    s.latest_version = ::latest_version;
    return s;
}

bool in_range(int command, int first, std::size_t count) {
    // Example: first 300 and count 4 accept 300 to 303; a count of 0 accepts nothing.
    return command >= first && command < first + static_cast<int>(count);
}

// A span item: nothing when its frame count is already in force.
void choose_span(int& frames, int wanted, const std::function<void(bool)>& load) {
    // Choosing the span already in force loads nothing again.
    if (frames == wanted) return;
    frames = wanted;
    load(false);
}

// Opens the page of the link; when no browser can be started the installed page-not-opened hook tells.
void open_page(const std::string& link) {
    menu_services().open_url(get_link(link));
}

void toggle_kiosk_mode() {
    kiosk_mode = !kiosk_mode;
    log_line(kiosk_mode ? "kiosk mode on" : "kiosk mode off");
    // Turning kiosk mode on hides and unloads the webcams. Turning it off leaves show_webcams
    // false, so they stay hidden.
    if (kiosk_mode) {
        show_webcams = false;
        menu_services().unload_webcams();
    }
}

void export_command() {
    const auto path = menu_services().pick_file({true, "MVSettings", "xml", menu_id::file_export, {}});
    if (!path) return;
    // An empty text from export_settings_file means the file was written, and nothing is shown
    // then.
    if (const std::string failure = export_settings_file(*path); !failure.empty())
        menu_services().notice(failure);
}

// Reads, checks and stores the file on a thread of its own (with that thread's own connection) while the UI
// loop turns: the windows paint and answer the window manager, the busy cursor shows, no input reaches them
// (nothing can start another command meanwhile) and no timer runs (nothing on this thread writes to the
// database while the import's transaction is open). Without a UI loop all of it runs here. What the step
// throws is thrown here.
user_settings_file import_away_from_ui_thread(std::istream& in) {
    // The connection is passed in so that the same steps run on the worker thread's connection or,
    // without a loop, on this thread's.
    auto import = [&in](db::connection& conn) {
        user_settings_file file = read_user_settings(in);
        check_user_settings_places(conn, file);
        store_user_settings(conn, file);
        // The rows may be large: they are let go of here, not on the UI thread.
        std::vector<std::vector<std::vector<std::string>>>().swap(file.rows);
        return file;
    };
    ui_loop* loop = current_ui_loop();
    // With no UI loop, the import runs here on the ordinary connection, with no cursor, disabler
    // or timer hold.
    if (!loop) return import(db::get_connection());
    std::optional<wxBusyCursor> busy;
    std::optional<wxWindowDisabler> no_input;
    // The busy cursor and the disabler are made only when a wx application exists. The disabler is
    // why import_command keeps close requests.
    if (wxTheApp) {
        busy.emplace();
        no_input.emplace();
    }
    user_settings_file file;
    std::exception_ptr failure;
    // The worker catches its own exception, so resume_timers always runs before the failure is
    // rethrown.
    suspend_timers();
    // Nothing stops the wait early, so the step may use what lives on this stack.
    run_off_ui_thread(
        *loop,
        [&](std::stop_token) {
            try {
                file = import(db::get_connection());
            } catch (...) {
                failure = std::current_exception();
            }
            // The thread's connection is closed whether the import succeeded or threw.
            db::close_thread_connection();
            return true;
        },
        std::stop_source(), std::chrono::milliseconds(0));
    resume_timers();
    if (failure) std::rethrow_exception(failure);
    return file;
}

void import_command() {
    const auto path = menu_services().pick_file({false, "MVSettings", "xml", menu_id::file_import, {}});
    if (!path) return;
    // The windows take no input until the import is told: a close asked for meanwhile is made then.
    const kept_close_requests closes;
    if (const std::string failure = import_settings_file(*path); !failure.empty())
        menu_services().notice(failure);
}

namespace {

std::string system_error(const std::string& what, const std::string& path, int error) {
    // Example: for path "/tmp/a" and ENOENT, "The settings could not be written to %1%." becomes
    // "The settings could not be written to /tmp/a. (No such file or directory)".
    return format_one(what, path) + " (" + std::strerror(error) + ")";
}

// The writer would save any other name as a JPEG under a name that says otherwise.
std::string capture_refusal(const std::string& where) {
    // An empty result means the name is accepted. The same function is handed to the file picker
    // and used again afterwards.
    if (media::export_format_known(where)) return {};
    return format_one(
        "The picture was not saved to %1%: pictures are saved as JPEG, PNG, GIF or TIFF, and the file name "
        "must end in .jpg, .jpeg, .png, .gif, .tif or .tiff.",
        where);
}

}  // namespace

void capture_command() {
    const auto path =
        menu_services().pick_file({true, "mv_capture", "tif", menu_id::file_capture, capture_refusal});
    if (!path) return;
    const std::string where = *path;
    // The refusal is checked again here, so no capture is ever requested for a name the writer
    // cannot handle, whatever the picker returned.
    if (const std::string refused = capture_refusal(where); !refused.empty()) {
        menu_services().notice(refused);
        return;
    }
    // where is copied into the callback, which may run after this function has returned. An error
    // of 0 gives the message without a system reason.
    const bool asked = menu_services().capture(where, [where](bool written, int error) {
        if (written) return;
        const char* text = "The picture could not be saved to %1%.";
        menu_services().notice(error != 0 ? system_error(text, where, error) : format_one(text, where));
    });
    // A missing view is only logged; the user is told nothing.
    if (!asked) log_line("no view to capture");
}

void preferences_command() {
    const auto choice = menu_services().preferences();
    // An empty result leaves everything unchanged.
    if (!choice) return;
    // The menus are rebuilt only when the language really changed, and the email is stored only
    // when it differs.
    if (choice->language != current_language()) {
        set_language(choice->language);
        menu_services().rename_menus();
    }
    if (choice->email != user_email) {
        user_email = choice->email;
        set_app_string("email", user_email);
    }
}

void update_check_command() {
    // The newest version is learnt at log-in: without a server that answers now there is nothing to compare
    // against, and "current" would be a guess.
    if (connection_state.load() != conn_connected) {
        menu_services().notice(ui_text("status:no_server"));
        return;
    }
    const version newest = menu_services().latest_version();
    const std::string latest = newest.to_string();
    // Only an older own version leads to the download question; an equal or newer one gets the
    // "current" notice with the server's version.
    if (own_version < newest) {
        if (menu_services().question(format_one(ui_text("notify:new_version"), latest), "button:download",
                                     "button:cancel"))
            open_page("download_url");
    } else {
        menu_services().notice(format_one(ui_text("notify:current_vers"), latest));
    }
}

// Every byte of the text into the descriptor, then onto the disk.
int write_all(int fd, const std::string& bytes) {
    // The result is 0 or an errno value. A write cut by a signal is repeated, and a partial write
    // continues after its bytes. Example: 10 bytes with a first write of 4 go on at offset 4 with
    // 6 left.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

mode_t creation_mode() {
    // The mask can only be read by setting it, so it is set to 0 and then put back. Example: a
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void tell_page_not_opened(const std::string& url) {
    // url is copied into the lambda because it may run later from the loop, after the caller's
    // string is gone.
    auto tell = [url] {
        log_line("no web browser could be started for " + url);
        menu_services().notice(format_one("No web browser could be started to show %1%.", url));
    };
    if (ui_loop* loop = current_ui_loop())
        loop->post(tell);
    else
        tell();
}

command_services& menu_services() {
    // The services are built on first use and live for the whole run.
    static command_services services = default_services();
    return services;
}

void reset_command_services() {
    menu_services() = default_services();
}

bool kiosk_refuses(int command, bool kiosk, bool ctrl_variant) {
    if (!kiosk) return false;
    switch (command) {
        case menu_id::file_export:
            // Only the plain export is refused; the Ctrl variant is the kiosk toggle, so kiosk
            // mode can still be left.
            return !ctrl_variant;
        case menu_id::file_import:
        case menu_id::file_capture:
        case menu_id::file_prefs:
        case menu_id::file_exit:
        case menu_id::file_reset_database:
        case menu_id::opt_location_list:
        case menu_id::opt_webcam_list:
        case menu_id::opt_favorites_list:
            return true;
        default:
            return false;
    }
}

namespace {

void dispatch_command(int command, bool ctrl_variant) {
    // The refusal comes before everything else, so a refused command has no effect at all.
    if (kiosk_refuses(command, kiosk_mode, ctrl_variant)) {
        log_line("command " + std::to_string(command) + " refused in kiosk mode");
        return;
    }
    const auto& clouds = cloud_span_frames();
    const auto& sst = sst_span_frames();
    // The ranges are tested before the switch, so their ids never reach it. The index into the
    // frame list is command minus first.
    if (in_range(command, menu_id::cloud_first, clouds.size())) {
        choose_span(cloud_frames, clouds[static_cast<std::size_t>(command - menu_id::cloud_first)],
                    menu_services().load_clouds);
        return;
    }
    if (in_range(command, menu_id::sst_first, sst.size())) {
        choose_span(sst_frames, sst[static_cast<std::size_t>(command - menu_id::sst_first)],
                    menu_services().load_sst);
        return;
    }
    if (in_range(command, menu_id::map_style_first, 3)) {
        // Example: map_style_first + 2 gives style 2, and it is applied only when it differs from
        // the current one.
        const int style = command - menu_id::map_style_first;
        if (map_style != style) {
            map_style = style;
            menu_services().set_map_style(style);
        }
        return;
    }
    switch (command) {
        case menu_id::help_about:
            menu_services().about();
            break;
        case menu_id::file_prefs:
            preferences_command();
            break;
        case menu_id::help_help:
            open_page("manual_url");
            break;
        case menu_id::help_faq:
            open_page("support_url");
            break;
        case menu_id::edit_undo:
        case menu_id::edit_cut:
        case menu_id::edit_copy:
        case menu_id::edit_paste:
            menu_services().edit_focused(command);
            break;
        case menu_id::help_updates:
            update_check_command();
            break;
        case menu_id::file_export:
            if (ctrl_variant)
                toggle_kiosk_mode();
            else
                export_command();
            break;
        case menu_id::file_reset_database:
            // The item exists only while Ctrl was held at the menu's opening.
            if (ctrl_variant) menu_services().reset_database(3);
            break;
        case menu_id::file_import:
            import_command();
            break;
        case menu_id::file_capture:
            capture_command();
            break;
        case menu_id::opt_daylight:
            menu_services().open_window(tool_window::daylight_animation);
            break;
        case menu_id::opt_favorites_list:
            menu_services().open_window(tool_window::favorites);
            break;
        case menu_id::opt_location_list:
            menu_services().open_window(tool_window::city_list);
            break;
        case menu_id::opt_webcam_list:
            menu_services().open_window(tool_window::webcam_list);
            break;
        case menu_id::file_exit:
            menu_services().exit_application();
            break;
        default:
            // The pane keys have no handler.
            break;
    }
}

// Tells the user that the command failed. Out of memory, even the message may fail: the log line is then
// all that is left.
void report_command_failure(int command, const std::string& reason) noexcept {
    try {
        log_line("command " + std::to_string(command) + " failed: " + reason);
        menu_services().notice(format_one("The command could not be completed: %1%.", reason));
    } catch (...) {
        report_error("a menu command failed");
    }
}

}  // namespace

// The toolkit ends the program when an exception leaves an event handler, so none leaves here.
void run_menu_command(int command, bool ctrl_variant) {
    try {
        dispatch_command(command, ctrl_variant);
    } catch (const std::bad_alloc&) {
        report_command_failure(command, "there is not enough memory");
    } catch (const std::exception& e) {
        report_command_failure(command, e.what());
    } catch (...) {
        report_command_failure(command, "an unknown error");
    }
}

std::string with_default_extension(const std::string& path, const std::string& extension) {
    const std::filesystem::path p(path);
    // Examples with "xml": "a/b" gives "a/b.xml", "a/b.txt" stays, "a/" stays because it has no
    // file name, and an empty extension changes nothing.
    if (extension.empty() || p.filename().empty() || p.has_extension()) return path;
    return path + "." + extension;
}

std::string opened_file_path(const std::string& path, const std::string& extension) {
    std::error_code error;
    // A status error leaves the status as not existing, so the extension is added.
    const auto status = std::filesystem::status(path, error);
    // A file that exists under the typed name is opened as typed, even without an extension.
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return path;
    return with_default_extension(path, extension);
}

std::string export_settings_file(const std::string& path) {
    std::ostringstream document;
    if (!export_user_settings(db::get_connection(), document))
        return format_one("The settings could not be read from the database; %1% was not written.", path);
    const std::string bytes = document.str();

    // The bytes go to a temporary file beside the target and are renamed over it only when fully
    // written and synced. The target is never left half written, and on failure the temporary file
    // is removed. mkstemp replaces the six X in place, which the writable data() allows.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return system_error("The settings could not be written to %1%.", path, errno);
    ::fchmod(fd, creation_mode());
    int error = write_all(fd, bytes);
    // A failed close is reported only when no earlier error was found.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(temporary.c_str());
        return system_error("The settings could not be written to %1%.", path, error);
    }
    log_line("user settings exported");
    return {};
}

std::string import_failure_text(const std::string& path, const user_settings_file& file) {
    // The database case, and any value not listed, falls through to the message after the switch.
    switch (file.failure) {
        case settings_import_failure::none:
            return {};
        case settings_import_failure::broken:
            return format_one("The settings file %1% is broken or cut short; nothing was changed.", path);
        case settings_import_failure::too_deep:
            return format_one("The settings file %1% is nested too deeply to be read; nothing was changed.",
                              path);
        case settings_import_failure::too_large:
            return format_one("The settings file %1% is too large to be read; nothing was changed.", path);
        case settings_import_failure::not_settings:
            return format_one("The file %1% is not a Mirovanta settings file; nothing was changed.", path);
        case settings_import_failure::not_users_own:
            return format_one(
                "The settings file %1% holds data that is not the user's own; nothing was changed.", path);
        case settings_import_failure::not_a_position:
            return format_one(
                "The settings file %1% holds a city whose position is not a latitude and longitude; nothing "
                "was changed.",
                path);
        case settings_import_failure::not_a_number:
            return format_one("The settings file %1% holds text where a number belongs; nothing was changed.",
                              path);
        case settings_import_failure::missing_value:
            return format_one(
                "The settings file %1% holds an entry without a value it needs (a view's name, "
                "place or altitude, a webcam's title, a place's name, or a display range or its place); "
                "nothing was changed.",
                path);
        case settings_import_failure::not_a_view:
            return format_one(
                "The settings file %1% holds a view whose place or altitude is out of range; nothing was "
                "changed.",
                path);
        case settings_import_failure::no_place:
            return format_one(
                "The settings file %1% holds a city of no known country or a webcam of no known city; "
                "nothing was changed.",
                path);
        case settings_import_failure::no_room:
            // This is the only message that names a second value: the folder without room, then
            // the file.
            return (boost::format(
                        "There is no room left in %1% to store the settings of %2%; nothing was changed.") %
                    file.folder % path)
                .str();
        case settings_import_failure::database:
            break;
    }
    return format_one("The settings of %1% could not be stored in the database; nothing was changed.", path);
}

std::string import_settings_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return system_error("The settings file %1% could not be opened; nothing was changed.", path, errno);
    // The import ends by reading the settings back from the database, where the settings stand as the last
    // run left them: what the user switched since the start is stored first, so that nothing the screen
    // shows is switched back behind its buttons.
    save_app_settings();
    const user_settings_file file = import_away_from_ui_thread(in);
    in.close();
    // The refresh runs whether the import failed or not, before its failure is turned into text.
    refresh_after_user_settings_import();
    if (file.failure != settings_import_failure::none) return import_failure_text(path, file);
    log_line("user settings imported");
    return {};
}
