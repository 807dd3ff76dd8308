/*
 * A local HTTP server that answers from a resource_set and can be told to misbehave for tests.
 * Every GET, direct or in proxy form, goes through handle, which records it, decides the status
 * and passes a hit to serve. serve then applies conditional requests and the body faults. Faults
 * are queued by set_fault and consumed by take_fault in order, and the request log, faults,
 * credentials and stall flag share one mutex. stop releases any stalled body before shutting down.
 */
#include "sample_server/sample_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "foundation/escape.h"

namespace sample {

namespace {

// Suffixes are tested in this order, so a name ending ".tar.bz2" is served as bzip2; unknown
// suffixes get octet-stream.
std::string content_type_of(const std::string& name) {
    auto ends = [&](const char* suffix) { return name.ends_with(suffix); };
    if (ends(".bz2")) return "application/x-bzip2";
    if (ends(".xml")) return "text/xml";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".png")) return "image/png";
    if (ends(".gif")) return "image/gif";
    if (ends(".tar")) return "application/x-tar";
    return "application/octet-stream";
}

const char* const error_page = "<html><head><title>Error</title></head><body>Not here</body></html>";

}  // namespace

server::server(resource_set& resources) : resources_(resources), http_(std::make_unique<httplib::Server>()) {
    auto route = [this](const httplib::Request& req, httplib::Response& res) {
        handle(req.path, req, res, false);
    };
    // A request in absolute form ("GET http://host:port/path") is one sent to us as a proxy.
    http_->Get(R"(https?://[^/]+(/.*))", [this](const httplib::Request& req, httplib::Response& res) {
        // The captured path after the host is handled like a direct request, with proxied set in
        // the record.
        handle(req.matches[1].str(), req, res, true);
    });
    http_->Get(R"(/.*)", route);
}

server::~server() {
    stop();
}

int server::start(int port) {
    // Starting twice returns the port already bound.
    if (port_) return port_;
    // A positive port binds exactly that port; zero or less lets the library choose one.
    if (port > 0)
        port_ = http_->bind_to_port("127.0.0.1", port) ? port : -1;
    else
        port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        throw std::runtime_error("sample server: cannot bind 127.0.0.1");
    }
    // listen_after_bind blocks, so it runs on its own thread, which stop joins.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() only reaches a server that has begun listening.
    while (!http_->is_running())
        std::this_thread::yield();
    return port_;
}

void server::release_stalled() {
    {
        std::lock_guard lock(mutex_);
        stalls_released_ = true;
    }
    stall_released_.notify_all();
}

void server::stop() {
    // The stall is released first so that a stalled body provider returns and the listener thread
    // can finish.
    release_stalled();
    if (!port_) return;
    http_->stop();
    if (thread_.joinable()) thread_.join();
    port_ = 0;
}

std::string server::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string server::image_prefix() const {
    return base_url() + "media/images/";
}

void server::set_fault(fault kind, std::string match, int times) {
    std::lock_guard lock(mutex_);
    // Queueing a stalled-body fault re-arms a stall that an earlier release lifted.
    if (kind == fault::stalled_body) stalls_released_ = false;
    // A count of zero or less becomes 0, which take_fault treats as unlimited.
    faults_.push_back({kind, std::move(match), std::max(times, 0)});
}

void server::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void server::require_credentials(std::string user, std::string password) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
    password_ = std::move(password);
}

std::vector<request_record> server::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Image requests are matched on the name parameter that handle stores, other scripts on resid; an
// empty resid counts every request of the script.
int server::count(const std::string& script, const std::string& resid) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& r : log_) {
        if (r.script != script) continue;
        auto it = r.params.find(script == "image" ? "name" : "resid");
        if (resid.empty() || (it != r.params.end() && it->second == resid)) ++n;
    }
    return n;
}

void server::clear_requests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<request_record> server::take_requests() {
    std::lock_guard lock(mutex_);
    std::vector<request_record> taken;
    // The swap hands over the log and leaves it empty in one step under the lock.
    taken.swap(log_);
    return taken;
}

// The first queued fault whose match is empty or occurs in the name wins. A counted fault is
// erased when its last use is taken, and an unlimited one stays. For example, set_fault(k, "mv",
// 2) answers the first two names containing "mv" with k and then no more.
fault server::take_fault(const std::string& name) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->match.empty() && name.find(it->match) == std::string::npos) continue;
        const fault kind = it->kind;
        if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
        return kind;
    }
    return fault::none;
}

bool server::authorised(const httplib::Request& req) const {
    std::lock_guard lock(mutex_);
    // When no user is set, no credentials are required.
    if (user_.empty()) return true;
    // The expected value is the library's Basic header built from the stored user and password,
    // and it is compared as exact text.
    auto expected = httplib::make_basic_authentication_header(user_, password_);
    return req.get_header_value("Authorization") == expected.second;
}

void server::handle(const std::string& path, const httplib::Request& req, httplib::Response& res,
                    bool proxied) {
    request_record record;
    record.proxied = proxied;
    for (const auto& [k, v] : req.params)
        record.params.emplace(k, v);
    for (const auto& [k, v] : req.headers)
        record.headers.emplace_back(k, v);
    const std::string images = "/media/images/";
    std::string name;
    // The name is what faults match against: the script for log-in, the resid for data requests,
    // the bare file name for images, and the path otherwise.
    if (path == "/nlogin.php") {
        record.script = "nlogin.php";
        name = record.script;
    } else if (path == "/data_chain.php") {
        record.script = "data_chain.php";
        name = req.get_param_value("resid");
    } else if (path.starts_with(images)) {
        record.script = "image";
        name = path.substr(images.size());
        record.params["name"] = name;
    } else {
        record.script = path;
        name = path;
    }

    // A request turned away while the data is made does not use up a counted fault.
    const bool ready = ready_;
    // ready_ is read once, so the fault decision and the 503 agree for this request.
    const fault kind = ready ? take_fault(name) : fault::none;
    if (!ready) {
        res.status = 503;
        res.set_header("Retry-After", "1");
        res.set_content(error_page, "text/html");
    } else if (kind == fault::proxy_auth_required) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
        res.set_content(error_page, "text/html");
    } else if (kind == fault::unauthorized || !authorised(req)) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"sample\"");
        res.set_content(error_page, "text/html");
    } else if (kind == fault::not_found) {
        res.status = 404;
        res.set_content(error_page, "text/html");
    } else if (record.script == "nlogin.php") {
        login(req, res, kind);
    } else if (record.script == "data_chain.php") {
        auto r = resources_.find(req.get_param_value("type"), name);
        // A sid of "0" refuses every data request, even one whose sid parameter matches.
        if (req.get_param_value("sid") != resources_.sid() || resources_.sid() == "0") {
            res.status = 403;
            res.set_content(error_page, "text/html");
        } else if (!r) {
            res.status = 404;
            res.set_content(error_page, "text/html");
        } else {
            serve(*r, content_type_of(name), req, res, kind);
        }
    } else if (record.script == "image") {
        auto r = resources_.find_image(name);
        if (!r) {
            res.status = 404;
            res.set_content(error_page, "text/html");
        } else {
            serve(*r, content_type_of(name), req, res, kind);
        }
    } else {
        res.status = 404;
        res.set_content(error_page, "text/html");
    }
    // A body served without a status of its own goes out as 200, filled in by the library as it sends.
    record.status = res.status == -1 ? 200 : res.status;
    // The record is appended only after the response is decided, so its status is the one sent.
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(record));
}

void server::login(const httplib::Request& req, httplib::Response& res, fault kind) {
    // Values from the resource set are escaped, and each package's updated time is written in HTTP
    // date form. The versionx element is left out when the latest version is empty.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<login sid=\"" +
                      xml_escape(resources_.sid()) + "\" uid=\"" + xml_escape(resources_.uid()) + "\">\n";
    for (const auto& [id, time] : resources_.packages())
        xml += "  <package id=\"" + xml_escape(id) + "\" updated=\"" + format_http_time(time) + "\"/>\n";
    std::string latest = resources_.latest_version();
    if (!latest.empty()) xml += "  <versionx vid=\"" + xml_escape(latest) + "\"/>\n";
    xml += "</login>\n";
    // Served like any resource, so the body faults apply to the log-in reply too.
    serve(resource{xml, std::time(nullptr)}, "text/xml", req, res, kind);
}

void server::serve(const resource& r, const std::string& content_type, const httplib::Request& req,
                   httplib::Response& res, fault kind) {
    // Last-Modified is set before the conditional check, so a 304 carries it too.
    res.set_header("Last-Modified", format_http_time(r.modified));
    if (req.has_header("If-Modified-Since")) {
        std::time_t since = parse_http_time(req.get_header_value("If-Modified-Since"));
        // An unreadable date parses as 0 and is ignored. Otherwise anything not newer than the
        // given time is answered 304, with no body and no body fault.
        if (since != 0 && r.modified <= since) {
            res.status = 304;
            return;
        }
    }
    // The body is shared so that the provider lambdas, which run after serve returns, keep it
    // alive.
    auto body = std::make_shared<std::string>(r.body);
    switch (kind) {
        case fault::html_instead_of_image:
            res.set_content(error_page, "text/html");
            return;
        case fault::bad_bz2:
            // A fixed text is sent under the resource's content type.
            res.set_content("this is not a bz2 stream, not at all", content_type);
            return;
        case fault::truncated_bz2:
            // This is a complete response whose body and length are only the first half.
            res.set_content(body->substr(0, body->size() / 2), content_type);
            return;
        case fault::no_content_length:
            // The body goes out by chunked transfer in pieces of at most 4096 bytes, so no
            // Content-Length is sent.
            res.set_chunked_content_provider(
                content_type, [body](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    std::size_t n = std::min<std::size_t>(4096, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
            return;
        case fault::truncated_chunked:
            // Returning false drops the connection before the closing chunk is sent.
            res.set_chunked_content_provider(
                content_type, [body](std::size_t offset, httplib::DataSink& sink) {
                    std::size_t half = body->size() / 2;
                    if (offset >= half) return false;
                    // Chunks of at most 1024 bytes are sent until half the body has gone out.
                    return sink.write(body->data() + offset, std::min<std::size_t>(1024, half - offset));
                });
            return;
        case fault::truncated_body:
            // The declared length is the full size, but only the first half is written before the
            // connection is dropped.
            res.set_content_provider(body->size(), content_type,
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::size_t half = body->size() / 2;
                                         if (offset >= half) return false;  // drop the connection
                                         return sink.write(body->data() + offset, half - offset);
                                     });
            return;
        case fault::slow_body: {
            // The pause is read once when serving, so a later change affects only later responses.
            int pause = slow_pause_ms_;
            res.set_content_provider(body->size(), content_type,
                                     [body, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The provider sleeps before each piece of at most 1024
                                         // bytes.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                         std::size_t n = std::min<std::size_t>(1024, body->size() - offset);
                                         return sink.write(body->data() + offset, n);
                                     });
            return;
        }
        case fault::stalled_body: {
            res.set_content_provider(body->size(), content_type,
                                     [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // All but the last 1024 bytes go out at once; a body of
                                         // 1024 bytes or fewer stalls from its start.
                                         const std::size_t tail =
                                             body->size() > 1024 ? body->size() - 1024 : 0;
                                         if (offset < tail)
                                             return sink.write(body->data() + offset, tail - offset);
                                         std::unique_lock lock(mutex_);
                                         // The provider waits until release_stalled or stop sets
                                         // the flag, or until one minute passes, and then sends
                                         // the rest either way.
                                         stall_released_.wait_for(lock, std::chrono::minutes(1),
                                                                  [this] { return stalls_released_; });
                                         lock.unlock();
                                         return sink.write(body->data() + offset, body->size() - offset);
                                     });
            return;
        }
        default:
            res.set_content(*body, content_type);
    }
}

}  // namespace sample
