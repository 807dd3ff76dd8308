/*
 * Tracks whether the server can be reached and routes server jobs to match. connection_state goes
 * from none through connecting to connected or no_server, then between connected and lost as
 * probes answer. submit runs a job at once, parks it in pending_ while the connection is
 * unsettled, or hands it to the thread pool. on_timer, which start installs on the timer, posts
 * status changes, runs the probes and moves parked jobs to the pool once connected. internet_probe
 * and monitor_ticks hold the probe and the clock as replaceable functions.
 */
#include "store/connection_monitor.h"

#include <boost/algorithm/string/replace.hpp>

#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "platform/inet/inet.h"
#include "platform/os/browser.h"
#include "platform/os/ticks.h"
#include "store/app_settings.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/package_update.h"
#include "store/server_session.h"
#include "store/ui_text.h"

std::atomic<int> connection_state{conn_none};

// Kept as std::function objects so other code can replace the probe and the tick source.
std::function<bool()> internet_probe = [] { return probe_internet(); };
std::function<std::int64_t()> monitor_ticks = [] { return tick_count(); };

namespace {

connection_monitor* monitor = nullptr;

}  // namespace

connection_monitor& connection_monitor::instance() {
    if (!monitor) {
        // Published before it starts: the start may log in and queue package jobs through it.
        monitor = new connection_monitor();
        monitor->start();
    }
    return *monitor;
}

void connection_monitor::destroy_instance() {
    delete monitor;
    monitor = nullptr;
    // Reset so that a monitor created later starts from conn_none and can connect again.
    connection_state = conn_none;
}

void connection_monitor::start() {
    // Logs in on this thread when links are not loaded yet; otherwise the login goes to the pool
    // as a login_job.
    if (!has_session()) connect(!links_loaded());
    timer_.set_callback(
        std::make_unique<member_callback<connection_monitor>>(this, &connection_monitor::on_timer));
    timer_.start(1, 5);
}

int connection_monitor::to_pool(std::shared_ptr<job> work) {
    return thread_pool::instance().submit(std::make_shared<pool_job>(std::move(work), 10));
}

int connection_monitor::submit(std::shared_ptr<job> work, bool run_now, submit_outcome* outcome) {
    submit_outcome result = submit_outcome::dropped;
    int id = 0;
    // A run_now job runs on the calling thread, connecting synchronously first if needed. With
    // still no session it reports dropped and id 0.
    if (run_now) {
        if (!has_session()) connect(true);
        if (has_session()) {
            progress_listener listener;
            result = submit_outcome::ran;
            if (outcome) *outcome = result;
            work->run(listener);
            return 0;
        }
    } else {
        // conn_no_server and conn_lost reach default, so the job is reported dropped and never
        // runs.
        switch (connection_state.load()) {
            case conn_none:
            case conn_connecting: {
                std::lock_guard lock(pending_mutex_);
                pending_.push_back(std::move(work));
                result = submit_outcome::pending;
                break;
            }
            case conn_connected:
                id = to_pool(std::move(work));
                result = submit_outcome::pooled;
                break;
            default:
                break;
        }
    }
    if (outcome) *outcome = result;
    return id;
}

void connection_monitor::cancel(int job_id) {
    if (job_id != 0 && thread_pool::exists()) thread_pool::instance().cancel(job_id);
}

void connection_monitor::connect(bool run_now) {
    // Only the state conn_none proceeds; from no_server or lost this never reconnects.
    if (connection_state != conn_none) return;
    // In start mode 1 a probe that gets no answer leaves the state at conn_none, so a later
    // connect can try again.
    if (store_calls().engine_start_mode() == 1 && !internet_probe()) return;
    connection_state = conn_connecting;
    store_calls().post_status_message("connecting", 12);
    if (run_now) {
        if (server_login()) {
            connection_state = conn_connected;
            store_calls().post_status_message(ui_text("status:connected"), 4);
            update_packages();
        } else {
            connection_state = conn_no_server;
            store_calls().post_status_message(ui_text("status:no_server"), 8);
        }
    } else {
        to_pool(std::make_shared<login_job>());
    }
}

void connection_monitor::on_timer() {
    int state = connection_state;
    std::int64_t now = monitor_ticks();
    // At most one probe runs at a time, and a new one starts only after 3600 ticks since the last.
    if ((state == conn_connected || state == conn_lost) && !probe_.valid() && now - last_probe_ > 3600) {
        last_probe_ = now;
        // A server that does not answer may take the connect's whole time limit: the view keeps turning.
        probe_ = std::async(std::launch::async, internet_probe);
    }
    if (probe_.valid() && probe_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const bool answered = probe_.get();
        // Read again because another thread may have changed the state while the probe ran. Only
        // connected and lost are flipped, so a probe never overrides none, connecting or
        // no_server.
        state = connection_state;
        if (state == conn_connected || state == conn_lost)
            connection_state = answered ? conn_connected : conn_lost;
    }
    state = connection_state;
    // Messages are posted only on a change of state; conn_none and conn_connecting post nothing
    // here.
    if (state != shown_state_) {
        shown_state_ = state;
        if (state == conn_connected) {
            store_calls().post_status_message(ui_text("status:connected"), 4);
            store_calls().globe_on_connected();
        } else if (state == conn_no_server) {
            store_calls().post_status_message(ui_text("status:no_server"), 8);
        } else if (state == conn_lost) {
            store_calls().post_status_message(ui_text("status:no_server"), 4);
        }
    }
    // Parked jobs are swapped out under the lock and pooled outside it, so submit can keep parking
    // jobs meanwhile.
    if (state == conn_connected) {
        std::vector<std::shared_ptr<job>> ready;
        {
            std::lock_guard lock(pending_mutex_);
            ready.swap(pending_);
        }
        for (auto& work : ready)
            to_pool(std::move(work));
    }
}

std::size_t connection_monitor::pending_count() {
    std::lock_guard lock(pending_mutex_);
    return pending_.size();
}

int submit_server_job(std::shared_ptr<job> work, bool run_now) {
    return connection_monitor::instance().submit(std::move(work), run_now);
}

void cancel_pool_job(int job_id) {
    connection_monitor::instance().cancel(job_id);
}

bool probe_internet() {
    // A network that is up says nothing of the server: a server that went away must be noticed too.
    const auto root = internet_root();
    const bool answered = root && inet::check_connection(server_base(), root->proxy());
    log_line(answered ? "server check: answered" : "server check: no answer");
    return answered;
}

bool probe_internet_now() {
    return probe_internet();
}

void login_job::run(progress_listener&) {
    if (!server_login()) {
        connection_state = conn_no_server;
        return;
    }
    update_packages();
    // The minute's probe may have found the server gone while the packages came in: its word stands.
    int seen = connection_state.load();
    // Sets connected unless the state is lost. On failure compare_exchange_weak reloads seen, so a
    // change to lost made meanwhile is kept, and a spurious failure simply retries.
    while (seen != conn_lost && !connection_state.compare_exchange_weak(seen, conn_connected)) {
    }
    if (store_calls().presentation_mode()) return;
    version latest = latest_version();
    // Only a newer version goes on. A version newer than the last one warned about turns the
    // warning back on even if the user had turned it off.
    if (!(own_version < latest)) return;
    if (!warn_vers_update && last_warn_version < latest) warn_vers_update = true;
    if (warn_vers_update) {
        last_warn_version = latest;
        // The question is posted through post_done rather than asked from this job.
        thread_pool::instance().post_done(std::make_shared<new_version_job>());
    }
}

void new_version_job::run(progress_listener&) {
    new_version_notice();
}

void new_version_notice() {
    std::string text = ui_text("notify:new_version");
    boost::replace_all(text, "%1%", latest_version().to_string());
    bool checked = warn_vers_update;
    if (store_calls().question_dialog(text, ui_text("button:download"), ui_text("button:cancel"), checked)) {
        // The checkbox choice is stored only when the user accepts; cancelling keeps the earlier
        // setting.
        warn_vers_update = checked;
        open_url(get_link("download_url"));
    }
}
