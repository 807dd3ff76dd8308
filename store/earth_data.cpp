#include "store/earth_data.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "foundation/tar.h"
#include "foundation/utilities.h"
#include "store/border_import.h"
#include "store/city_import.h"
#include "store/download_progress.h"
#include "store/http_client.h"
#include "store/label_import.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/server_session.h"
#include "store/splash_status.h"
#include "store/spool_file.h"
#include "store/store_db.h"
#include "store/table_import.h"
#include "store/ui_text.h"
#include "store/xml_document.h"

const std::map<std::string, archive_importer>& earth_data_importers() {
    static const std::map<std::string, archive_importer> importers{
        {"links.xml", import_links},
        {"borders.xml", import_borders},
        {"city_list.xml", import_cities},
        {"city_settings.xml", import_city_settings},
        {"countries.xml", import_countries},
        {"states.xml", import_states},
        {"regions.xml", import_regions},
        {"region_map.xml", import_region_map},
        {"dst_rules.xml", import_dst_rules},
        {"time_zones.xml", import_time_zones},
        {"zone_map.xml", import_zone_map},
        {"fcst_loc.xml", import_fcst_codes},
        {"forecast_text.xml", import_fcst_text},
        {"lang_codes.xml", import_languages},
        {"tx_context.xml", import_tx_context},
        {"tx_c_overlay.xml", import_country_labels},
        {"tx_o_overlay.xml", import_ocean_labels},
        {"webcams.xml", import_webcams},
        {"xvolcanoes.xml", import_volcanoes},
        {"buoys.xml", import_buoys},
    };
    return importers;
}

namespace {

double tar_entry_time(const tar_header& h) {
    return static_cast<double>(h.modification_time()) / 86400.0 + 2440587.5;
}

void import_entry(db::connection& conn, const std::string& name, double time, std::istream& data) {
    const auto& importers = earth_data_importers();
    if (auto it = importers.find(name); it != importers.end()) {
        it->second(data);
        set_package_time(name + ".bz2", time);
    } else if (name.starts_with("mv") && name.ends_with(".jpg")) {
        file_cache_put(conn, name, time, data);
    } else if (name.starts_with("lang_")) {
        import_lang_text(name.substr(5, 3), data);
        set_package_time(name + ".bz2", time);
    } else {
        file_cache_put(conn, image_prefix() + name + (name.ends_with(".tar") ? ".bz2" : ""), time, data);
    }
}

}  // namespace

bool load_earth_data(std::stop_token stop) {
    std::string local;
    for (const char* name : {"mirovanta_cdata.tar", "mirovanta_ndata.tar"}) {
        std::string path = app_folder_file(name);
        if (file_exists(path)) {
            local = path;
            break;
        }
    }
    if (local.empty()) {
        // Log in without the package update: that runs after the import, never against its transaction.
        if (!ensure_server_login(stop)) return false;
        // With the session in place the job runs at once on this thread, as an immediate server job does.
        // The connection monitor is not made here: this may be a thread of the start-up's own, and the
        // monitor's timer belongs to the UI thread.
        package_download_job download(stop);
        progress_listener listener;
        download.run(listener);
        return download.succeeded();
    }
    splash_status("Loading earth data...");
    std::ifstream in(local, std::ios::binary);
    if (!in) {
        report_error("earth data: can't read " + local);
        return false;
    }
    return import_data_tar(in, stop);
}

void package_download_job::run(progress_listener& listener) {
    std::string url, id;
    resolve_resource("package", "mirovanta_ndata.tar.bz2", url, id);
    download_progress progress;
    try {
        // The archive goes to a file: it may be large, and the import reads it only once it is complete.
        spool_file body;
        http_request request(url, body.stream());
        request.set_limits(request_limits::archive);
        if (stop_.stop_requested()) progress.set_status(progress_listener::state_cancelled);
        {
            std::stop_callback on_stop(
                stop_, [&progress] { progress.set_status(progress_listener::state_cancelled); });
            if (!progress.stopped()) request.perform(progress);
        }
        if (stop_.stop_requested()) progress.set_status(progress_listener::state_cancelled);
        body.tell_if_out_of_room();
        if (!progress.stopped() && (!body.rewind() || !import_data_tar(body.stream(), stop_)))
            progress.set_status(progress_listener::state_failed);
    } catch (const std::exception& e) {
        report_error(std::string("earth data: ") + e.what());
        progress.set_status(progress_listener::state_failed);
    }
    succeeded_ = progress.state() == progress_listener::state_done;
    listener.set_status(progress.state());
}

namespace {

// The bytes of one entry, read from the archive as the reader asks for them (and seekable within the entry,
// as a blob binding wants): no entry is copied whole into memory. The archive's own checks have bounded the
// size by what the file holds.
class entry_view : public std::streambuf {
  public:
    entry_view(std::istream& archive, std::int64_t start, std::int64_t size)
        : archive_(archive), start_(start), size_(size) {}
    // True once every byte of the entry was read from the archive.
    bool whole() const { return reached_ == size_; }

  protected:
    int_type underflow() override {
        if (next_ >= size_) return traits_type::eof();
        archive_.clear();
        archive_.seekg(start_ + next_);
        archive_.read(buffer_,
                      static_cast<std::streamsize>(std::min<std::int64_t>(sizeof buffer_, size_ - next_)));
        const std::streamsize got = archive_.gcount();
        if (got <= 0) return traits_type::eof();
        next_ += got;
        reached_ = std::max(reached_, next_);
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        const std::int64_t here = next_ - (egptr() - gptr());
        const std::int64_t base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? here : size_;
        return seekpos(pos_type(base + off), std::ios::in);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode) override {
        const std::int64_t to = pos;
        if (to < 0 || to > size_) return pos_type(off_type(-1));
        next_ = to;
        setg(buffer_, buffer_, buffer_);
        return pos;
    }

  private:
    std::istream& archive_;
    std::int64_t start_, size_;
    std::int64_t next_ = 0, reached_ = 0;
    char buffer_[64 * 1024];
};

// A table or language file larger than any document an import reads is refused before it is read.
std::string entry_too_large(const tar_header& header) {
    const std::string name = header.name();
    const bool document = earth_data_importers().contains(name) || name.starts_with("lang_");
    if (!document || header.size() <= document_cap()) return {};
    return name + ": " + document_too_large(document_cap());
}

}  // namespace

bool import_data_tar(std::istream& in, std::stop_token stop) {
    db::connection* conn = nullptr;
    std::string error;
    try {
        // Opening the database can fail as well (no memory, no file): that too is a refused archive.
        conn = &db::get_connection();
        conn->begin();
        tar_header header;
        while (error.empty() && header.read(in)) {
            if (stop.stop_requested()) {
                error = "stopped";
                break;
            }
            if (header.type() != tar_header::regular_file) continue;
            const std::string name = header.name();
            splash_status("Loading " + name + "...");
            error = entry_too_large(header);
            if (!error.empty()) break;
            entry_view view(in, header.offset(), header.size());
            std::istream data(&view);
            import_entry(*conn, name, tar_entry_time(header), data);
            // What an importer left unread is read off, so that a short read shows as an unreadable archive.
            if (!view.whole()) {
                data.clear();
                data.seekg(0);
                data.ignore(std::numeric_limits<std::streamsize>::max());
            }
            if (!view.whole()) error = name + ": entry cut short";
        }
        if (error.empty()) error = header.error();
        if (error.empty() && stop.stop_requested()) error = "stopped";
        if (error.empty()) {
            splash_status("Updating Database...");
            // A table whose import met a database error has doomed the whole transaction: commit raises.
            conn->commit();
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        // All or nothing: the tables keep what they held before this archive.
        report_error("earth data: " + error + "; nothing was imported");
        if (conn) rollback_quietly(*conn);
    }
    // The tables are settled either way; what reads them again may still fail (no memory), and then the
    // next start reads them.
    try {
        load_links();
        settle_current_language(true);
    } catch (const std::exception& e) {
        report_error(std::string("earth data: reading the links again failed: ") + e.what());
    }
    return error.empty();
}

void refresh_layer_buttons() {
    store_calls().refresh_layer_buttons();
}
