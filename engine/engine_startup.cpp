#include "engine/engine_startup.h"

#include <boost/format.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/background_check.h"
#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/database_check.h"
#include "engine/database_location.h"
#include "engine/earth_initialize.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/services.h"
#include "engine/user_data_file.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "foundation/timer.h"
#include "imaging/data_layer.h"
#include "imaging/image_cache.h"
#include "imaging/text_rasteriser.h"
#include "platform/os/cursor.h"
#include "platform/os/keys.h"
#include "platform/os/system_info.h"
#include "platform/ui_loop/off_thread.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/earth_data.h"
#include "store/http_client.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/server_session.h"
#include "store/splash_status.h"
#include "store/time_zones.h"
#include "store/ui_text.h"
#include "store/user_settings.h"

namespace {

bool first_start_found = false;

constexpr const char* no_server_notice = "Can't make server connection.\nPlease connect and try again.";
constexpr const char* no_earth_data_notice =
    "The earth data could not be loaded.\nMirovanta starts without it and loads it again at its next start.";

// How long a cancelled start-up waits for its server step to end. A request, even one whose server has gone
// silent, is aborted within a tenth of a second of the cancel; the rest is room for an import to reach its
// next entry and roll back.
constexpr std::chrono::seconds stop_grace(3);

// The running start-up's cancel; UI thread.
std::stop_source startup_stop;
bool work_left_running = false;

std::string version_text() {
    return (boost::format("%1%.%2%.%3%") % own_version.major % own_version.minor % own_version.build).str();
}

// A key counts as held when it is down now; A adds 3, D adds 2, W adds 4.
int flags_from_keys() {
    int flags = 0;
    if (key_is_down(virtual_key_a)) flags |= 3;
    if (key_is_down(virtual_key_d)) flags |= 2;
    if (key_is_down(virtual_key_w)) flags |= 4;
    return flags;
}

void keep_camera_in_settings() {
    if (presentation_mode) return;
    camera_fl = camera_altitude;
    camera_phi = camera_tilt;
    camera_theta = camera_rotation;
    auto_rotation_delta = auto_rotation_speed;
}

// A step that waits on the server runs on a thread of its own while the UI loop turns: the splash paints
// and answers, and its close cancels the start-up. No timer runs meanwhile, since nothing they drive exists
// yet. Without a UI loop the step runs here. False when the step failed or the start-up was cancelled.
bool server_wait(std::function<bool(std::stop_token)> step) {
    if (startup_stop.stop_requested()) return false;
    ui_loop* loop = current_ui_loop();
    if (!loop) return step(startup_stop.get_token());
    auto on_thread = [step = std::move(step)](std::stop_token stop) {
        bool ok = false;
        try {
            ok = step(stop);
        } catch (const std::exception& e) {
            report_error(std::string("start-up: ") + e.what());
        }
        db::close_thread_connection();
        return ok;
    };
    suspend_timers();
    const off_thread_outcome outcome = run_off_ui_thread(*loop, on_thread, startup_stop, stop_grace);
    resume_timers();
    if (!outcome.finished) work_left_running = true;
    return outcome.finished && outcome.result && !startup_stop.stop_requested();
}

bool cancelled_end() {
    log_line("start-up cancelled");
    splash_status("Shutting down...");
    return false;
}

// The first start's server step. "init_time" is stored only once the earth data, the log-in and the
// package updates are through, so a first start that could not reach the server, was cancelled or did not
// get its earth data is a first start again: the next start loads the earth data anew. Without the earth
// data the start goes on (the package updates bring what they can) and the user is told.
bool first_start_server_step() {
    splash_status("Connecting to Server...");
    const bool earth_data = server_wait([](std::stop_token stop) { return load_earth_data(stop); });
    if (startup_stop.stop_requested()) return cancelled_end();
    if (!server_wait([](std::stop_token stop) { return ensure_server_login(stop); })) {
        if (startup_stop.stop_requested()) return cancelled_end();
        engine_calls().message_dialog(no_server_notice, 0);
        splash_status("Shutting down...");
        return false;
    }
    splash_detail_private(user_email);
    // Made here, on the UI thread where its timer lives, with the session in place: it does not log in again.
    connection_monitor::instance();
    server_wait([](std::stop_token) {
        update_packages();
        return true;
    });
    if (startup_stop.stop_requested()) return cancelled_end();
    connection_state = conn_connected;
    if (!earth_data) {
        log_line("start-up goes on without the earth data; the next start loads it again");
        // Told once the windows are up: the start-up does not wait on the user for it.
        if (ui_loop* loop = current_ui_loop())
            loop->post([] { engine_calls().message_dialog(no_earth_data_notice, 0); });
        else
            engine_calls().message_dialog(no_earth_data_notice, 0);
        return true;
    }
    set_app_setting("init_time", julian_now());
    return true;
}

// The rows that wait from a replaced database may be many: they are read and stored on a thread of its own
// (with that thread's own connection) while the UI loop turns and the splash answers. No timer runs
// meanwhile, and nothing stops the wait early: the step may use what lives on this stack.
void import_waiting_rows() {
    ui_loop* loop = current_ui_loop();
    if (!loop) return import_waiting_user_data();
    bool stored = false;
    suspend_timers();
    run_off_ui_thread(
        *loop,
        [&stored](std::stop_token) {
            try {
                stored = store_waiting_user_data(db::get_connection());
            } catch (const std::exception& e) {
                report_error(std::string("start-up: ") + e.what());
            }
            db::close_thread_connection();
            return true;
        },
        std::stop_source(), std::chrono::milliseconds(0));
    resume_timers();
    if (stored) refresh_after_user_settings_import();
}

void unload_layers() {
    for (data_layer* layer : data_layers().reset_unloads())
        layer->unload();
}

void reset_steps(int flags) {
    // The new database is filled from the server: without its answer the reset would leave an empty one.
    if (!internet_probe()) {
        log_line("database reset refused: the server does not answer");
        engine_calls().message_dialog(no_server_notice, 0);
        return;
    }
    splash_show();
    splash_detail("Resetting Database...");
    unload_layers();
    const int style_shown = map_style;

    // The user's own rows leave the database before anything is destroyed, and stay in a file until they
    // are back: a reset that fails half way loses nothing.
    std::ostringstream exported;
    if (!export_user_settings(db::get_connection(), exported))
        throw std::runtime_error("the user's data could not be read; the database is left as it was");
    const std::string backup = reset_user_data_path();
    if (!save_whole_file(backup, exported.str()))
        throw std::runtime_error("the user's data could not be saved to " + backup +
                                 "; the database is left as it was");

    // Damage that the full check found in the old file says nothing of the new one.
    stop_full_check();
    forget_recorded_damage(db::database_path());
    {
        // Pool jobs, pipeline stages and history loads finish their unit and wait while the file is replaced.
        db::gate_closed workers_wait;
        db::close_all_connections();
        init_database(flags);
    }

    load_earth_data();
    update_packages();
    earth_state::instance().on_observations_clock();
    set_package_time("mirovanta_ndata.tar", julian_now());

    std::istringstream user_data(exported.str());
    if (import_user_settings(db::get_connection(), user_data)) {
        std::error_code ignored;
        std::filesystem::remove(backup, ignored);
    } else {
        report_warning("the user's data stays in " + backup + " and is imported at the next start");
    }

    // The layers, the view and its controls show the settings brought back, the globe's imagery among them.
    earth::initialize();
    if (map_style != style_shown) set_map_style(map_style);
    save_app_settings();
    save_session_settings();
    splash_close();
}

}  // namespace

void cancel_startup() {
    startup_stop.request_stop();
}

bool startup_cancelled() {
    return startup_stop.stop_requested();
}

bool first_start() {
    return first_start_found;
}

bool startup_left_work_running() {
    return work_left_running;
}

bool engine_startup(int mode) {
    startup_stop = std::stop_source();
    engine_start_mode = mode;
    presentation_mode = mode != 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    set_cursor_kind(cursor_kind::wait);

    own_version = version();
    own_version.major = 2;
    own_version.minor = 11;
    if (last_warn_version == version()) last_warn_version = own_version;
    const std::string version = version_text();
    splash_version(version);

    const std::string os = os_name();
    log_line((boost::format("Operating System: %1%") % os).str());

    splash_status("Initializing Database...");
    init_database(flags_from_keys());

    splash_status("Initializing Threads...");
    thread_pool::instance().set_thread_count(6);

    splash_status("Loading settings...");
    load_app_settings();
    load_links();
    init_language();
    init_session();
    splash_detail_private(user_email);
    open_internet_session();
    user_agent = (boost::format("mirovanta %1%/%2% ") % os % version).str();
    freetype_init();

    if (mode == 0 || mode == 1 || mode == 2) {
        first_start_found = get_app_setting("init_time") == 0;
        if (first_start_found && !first_start_server_step()) return false;
    }
    // The user's rows that wait from a replaced database come in after the earth data, as in a reset: its
    // import would replace their display ranges.
    import_waiting_rows();
    load_time_zones();
    // Once the program has opened the file (and rolled back what a crash left), a file too large for the
    // start's check is checked whole.
    start_due_full_check();
    return true;
}

void engine_shutdown(bool save) {
    stop_full_check();
    image_cache_clear();
    keep_camera_in_settings();
    if (save) save_app_settings();
    destroy_earth_state();
    destroy_thread_pool();
    close_internet_handles();
    freetype_done();
}

void reset_database(int flags) {
    try {
        reset_steps(flags);
    } catch (const std::exception& e) {
        report_error(std::string("database reset: ") + e.what());
        log_line(std::string("database reset stopped: ") + e.what());
        splash_close();
    } catch (...) {
        report_error("database reset: " + current_exception_text());
        splash_close();
    }
}
