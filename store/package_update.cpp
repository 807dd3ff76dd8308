/*
 * Keeps the downloaded data packages current. update_packages brings in the links package first,
 * then each language package, the fixed reference packages named through the links table, and the
 * watermark image. A package is due when its stored time is older than the time the server lists
 * for it. A job fetches and imports a due package, and only a successful import stores the reply's
 * time and posts the follow-up job that reloads the in-memory copy. package_update_job makes the
 * same check itself and records in its outcome whether the server answered.
 */
#include "store/package_update.h"

#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "store/border_import.h"
#include "store/city_import.h"
#include "store/connection_monitor.h"
#include "store/http_client.h"
#include "store/label_import.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/package_stream.h"
#include "store/table_import.h"
#include "store/ui_text.h"

// Follow-up jobs: each reloads one in-memory copy after its package was imported.
void links_reload_job::run(progress_listener&) {
    load_links();
}
void cities_reload_job::run(progress_listener&) {
    store_calls().cities_reload();
}
void forecast_points_reload_job::run(progress_listener&) {
    store_calls().forecast_points_reload();
}

namespace {

// link is an id in the links table whose value names the package on the server; follow_up builds a
// new job on each call, so updates share no job object.
struct reference_package {
    const char* link;
    bool (*importer)(std::istream&);
    std::shared_ptr<job> (*follow_up)();
};

std::shared_ptr<job> no_follow_up() {
    return nullptr;
}
std::shared_ptr<job> cities_follow_up() {
    return std::make_shared<cities_reload_job>();
}
std::shared_ptr<job> forecast_follow_up() {
    return std::make_shared<forecast_points_reload_job>();
}

// update_packages submits these in this order.
const reference_package reference_packages[] = {
    {"city_list", import_cities, cities_follow_up},
    {"countries", import_countries, no_follow_up},
    {"states", import_states, no_follow_up},
    {"regions", import_regions, no_follow_up},
    {"region_map", import_region_map, no_follow_up},
    {"dst_rules", import_dst_rules, no_follow_up},
    {"time_zones", import_time_zones, no_follow_up},
    {"zone_map", import_zone_map, no_follow_up},
    {"fcst_loc", import_fcst_codes, forecast_follow_up},
    {"forecast_text", import_fcst_text, no_follow_up},
    {"city_settings", import_city_settings, no_follow_up},
    {"lang_codes", import_languages, no_follow_up},
    {"txt_context", import_tx_context, no_follow_up},
    {"country_txt", import_country_labels, no_follow_up},
    {"ocean_txt", import_ocean_labels, no_follow_up},
    {"buoys", import_buoys, no_follow_up},
    {"borders", import_borders, no_follow_up},
};

void post_follow_up(const std::shared_ptr<job>& follow_up) {
    if (follow_up) thread_pool::instance().post_done(follow_up);
}

// Also gives 0 after a database error, which makes the language package due again.
int language_row_count(const std::string& code) {
    try {
        db::statement count(db::get_connection());
        count.prepare("select count(*) from lang_text where lang=?", code);
        int n = 0;
        count.fetch_value(n);
        return n;
    } catch (const db::db_error& e) {
        report_error(e.what());
        return 0;
    }
}

}  // namespace

void update_packages() {
    log_line("updating packages");
    // Without a loaded table, the links package is fetched and reloaded on this thread, so the
    // get_link calls below already see the new names; otherwise it is queued like any other
    // package.
    if (links_loaded())
        update_package("links.xml.bz2", import_links, std::make_shared<links_reload_job>());
    else
        update_package_now("links.xml.bz2", import_links, std::make_shared<links_reload_job>());
    for (const auto& record : server_packages())
        update_language_package(record);
    for (const auto& p : reference_packages)
        update_package(get_link(p.link), p.importer, p.follow_up());
    std::string watermark = image_prefix() + "mv_watermark.png";
    // The watermark is fetched with time 0 only when no copy is cached; a cached watermark is
    // never refreshed here.
    if (!file_cache_contains(watermark))
        submit_server_job(std::make_shared<image_fetch_job>(watermark, 0), false);
}

void update_package(const std::string& package_id, package_importer importer,
                    std::shared_ptr<job> follow_up) {
    package_record record;
    if (package_id.empty() || !find_server_package(package_id, record)) return;
    std::string url, id;
    resolve_resource("package", package_id, url, id);
    // get_package_time gives 0 for a package never stored, so any later server time makes it due.
    if (get_package_time(id) < record.updated)
        submit_server_job(
            std::make_shared<package_fetch_job>(url, id, std::move(importer), std::move(follow_up)), false);
}

void update_package_now(const std::string& package_id, package_importer importer,
                        std::shared_ptr<job> follow_up) {
    package_record record;
    if (package_id.empty() || !find_server_package(package_id, record)) return;
    std::string url, id;
    resolve_resource("package", package_id, url, id);
    progress_listener listener;
    // The follow-up is left out of the job, which would post it, and run here instead, so the
    // reload has finished when this returns.
    package_fetch_job(url, id, std::move(importer), nullptr).run(listener);
    if (follow_up) follow_up->run(listener);
}

void update_language_package(const package_record& record) {
    // Only ids that contain "lang_" and not "lang_code" count as language packages.
    if (record.id.find("lang_") == std::string::npos || record.id.find("lang_code") != std::string::npos)
        return;
    std::string url, id;
    resolve_resource("package", record.id, url, id);
    double local = get_package_time(id);
    // Takes the three characters after the first five: "lang_fra" gives "fra", and an id of five
    // characters or fewer gives the empty code.
    std::string code = record.id.size() > 5 ? record.id.substr(5, 3) : std::string();
    // Below that row count the stored time is ignored and the package counts as due.
    if (language_row_count(code) < 220) local = 0;
    if (!(local < record.updated)) return;
    progress_listener listener;
    streamed_import result =
        download_and_import(url, 0, listener, [&](std::istream& in) { return import_lang_text(code, in); });
    if (result.imported) {
        set_package_time(id, result.mod_time);
        // Texts in memory are reloaded only for the language in use.
        if (code == current_language()) load_language_texts(code);
    }
}

package_fetch_job::package_fetch_job(std::string url, std::string id, package_importer importer,
                                     std::shared_ptr<job> follow_up)
    : url_(std::move(url)),
      id_(std::move(id)),
      importer_(std::move(importer)),
      follow_up_(std::move(follow_up)) {}

void package_fetch_job::run(progress_listener& listener) {
    if (listener.stopped()) return;
    // Without an importer the body is thrown away, and the request serves only to store the
    // server's modification time.
    if (!importer_) {
        std::stringstream body;
        http_request request(url_, body);
        request.perform(listener);
        if (!listener.stopped()) set_package_time(id_, request.mod_time());
        return;
    }
    // A refused or broken download (a 304 or an error page included) imports nothing and leaves the package
    // due.
    streamed_import result = download_and_import(url_, 0, listener, importer_);
    if (result.imported) {
        set_package_time(id_, result.mod_time);
        post_follow_up(follow_up_);
    }
}

void image_fetch_job::run(progress_listener& listener) {
    if (listener.stopped()) return;
    std::stringstream body;
    http_request request(url_, body);
    request.set_mod_time(time_);
    request.set_limits(request_limits::image);
    request.set_kind(request_kind::picture);
    request.perform(listener);
    // The reply's time replaces the one sent, so the cached copy carries the server's time.
    time_ = request.mod_time();
    if (listener.stopped()) return;
    // An error page served in place of the image must not replace a good copy.
    if (!body_is_image(body.str())) {
        listener.set_status(progress_listener::state_failed);
        return;
    }
    file_cache_put(url_, time_, body);
}

package_update_job::package_update_job(std::string package_name, package_importer importer,
                                       std::shared_ptr<job> follow_up, bool force)
    : name_(std::move(package_name)),
      importer_(std::move(importer)),
      follow_up_(std::move(follow_up)),
      force_(force) {}

void package_update_job::run(progress_listener& listener) {
    package_record record;
    // A package the server doesn't list ends the job as answered, with nothing fetched.
    if (!find_server_package(name_, record)) return end(true);
    std::string url, id;
    resolve_resource("package", name_, url, id);
    double local = get_package_time(id);
    // force fetches even when the stored time is current.
    if (!force_ && !(local < record.updated)) return end(true);
    if (listener.stopped()) return end(false);
    if (!importer_) {
        std::stringstream body;
        http_request request(url, body);
        request.set_mod_time(local);
        request.set_kind(request_kind::feed);
        request.perform(listener);
        if (!listener.stopped()) set_package_time(id, request.mod_time());
        return end(request.answered());
    }
    streamed_import result = download_and_import(url, local, listener, importer_, request_kind::feed);
    if (result.imported) set_package_time(id, result.mod_time);
    // Ended first: the follow-up may ask for the feed again, which must not find this request under way.
    end(result.answered);
    if (result.imported) post_follow_up(follow_up_);
}

std::shared_ptr<package_update_job> package_update_job::again() const {
    return std::make_shared<package_update_job>(name_, importer_, follow_up_, force_);
}

// Each return in run calls this, so an outcome is recorded on every path.
void package_update_job::end(bool answered) {
    outcome_->answered = answered;
    outcome_->ended = true;
}
