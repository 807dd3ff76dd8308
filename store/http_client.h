// The one HTTP client of the system: GET requests with fixed headers, If-Modified-Since and Last-Modified,
// bodies streamed into the caller's stream (decoded on the fly for .bz2 files), outcome in the listener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/progress_listener.h"
#include "platform/inet/inet.h"
#include "store/services.h"
#include "store/xml_document.h"

// The User-Agent of every request; set by the engine start-up.
extern std::string user_agent;

// Largest body a request accepts (decoded bytes for a .bz2 file), by what is fetched. A package is one
// XML document, so it gets the cap of the documents an import reads; the earth-data archive goes to a file.
namespace download_cap {
inline constexpr std::int64_t login = std::int64_t{4} << 20;
inline constexpr std::int64_t image = std::int64_t{64} << 20;
inline constexpr std::int64_t package = default_document_cap;
inline constexpr std::int64_t archive = std::int64_t{1} << 30;
}  // namespace download_cap

// What one request may take, by what it fetches: its largest body and the longest the whole exchange may
// last. The times allow the largest body of each kind on a slow line (a log-in reply or a picture at a few
// kB/s, a 20 MB city list compressed to a few MB at modem speed, the archive at 256 kbit/s). A server that
// stalls or trickles is cut off much sooner, by the low-speed rule below; these times bound one that keeps
// just above it.
struct request_limit {
    std::int64_t bytes;
    std::chrono::seconds time;
};
namespace request_limits {
inline constexpr request_limit login{download_cap::login, std::chrono::minutes(2)};
inline constexpr request_limit image{download_cap::image, std::chrono::minutes(10)};
inline constexpr request_limit package{download_cap::package, std::chrono::minutes(30)};
inline constexpr request_limit archive{download_cap::archive, std::chrono::hours(2)};
}  // namespace request_limits

// What a request fetches, for the connection slots it waits for: each kind has the server's slots of its own.
// Downloads (data and language packages, the earth-data archive) may run for hours; someone waits on a
// log-in, a feed or a picture, and none of them queues behind another kind that a slow server trickles.
using request_kind = inet::slot_pool;

// The low-speed rule every request starts with (inet::default_low_speed unless changed): one rule for every
// kind of request, since a stalled or trickling server holds a connection slot whatever it sends. Tests
// shorten it to see the rule at work in a second or two.
void set_low_speed_rule(const inet::low_speed_rule& rule);
inet::low_speed_rule current_low_speed_rule();

// How often one exchange answers a 401 or 407 with credentials before it gives up.
inline constexpr int max_credential_retries = 3;

class http_request {
  public:
    http_request(std::string url, std::ostream& sink)
        : url_(std::move(url)), sink_(&sink), low_speed_(current_low_speed_rule()) {}

    // The If-Modified-Since time before perform (0: none); the reply's Last-Modified after it (0: none).
    double mod_time() const { return mod_time_; }
    void set_mod_time(double jd) { mod_time_ = jd; }
    void set_size_cap(std::int64_t bytes) { size_cap_ = bytes; }
    std::int64_t size_cap() const { return size_cap_; }
    void set_limits(const request_limit& limits) {
        size_cap_ = limits.bytes;
        time_limit_ = limits.time;
    }
    // Tests shorten it to see a slow server cut off.
    void set_time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }
    std::chrono::milliseconds time_limit() const { return time_limit_; }
    void set_low_speed(const inet::low_speed_rule& rule) { low_speed_ = rule; }
    const inet::low_speed_rule& low_speed() const { return low_speed_; }
    void set_kind(request_kind kind) { kind_ = kind; }
    request_kind kind() const { return kind_; }
    const std::string& url() const { return url_; }
    std::ostream& sink() const { return *sink_; }

    // Runs the exchange on this thread. The listener ends in state 2 (a 200 reply read whole), 3 (failed,
    // any other status included) or 4 (cancelled); a failed body never counts as done.
    void perform(progress_listener& listener);
    // After perform: the server's whole reply came, whatever it said (a 304 or a 404 included). No server, a
    // reply cut off, or a status of 500 and above (a server that cannot answer now) is no answer.
    bool answered() const { return answered_; }

  private:
    std::string url_;
    std::ostream* sink_;
    double mod_time_ = 0;
    bool answered_ = false;
    std::int64_t size_cap_ = request_limits::package.bytes;
    std::chrono::milliseconds time_limit_ = request_limits::package.time;
    inet::low_speed_rule low_speed_;
    request_kind kind_ = request_kind::download;
};

// One exchange of an http_request.
class http_connection {
  public:
    http_connection(const http_request& request, std::ostream& sink);
    // True exactly when the listener ends in state 2.
    bool send(const std::map<std::string, std::string>& headers, progress_listener& listener);
    double last_modified() const { return last_modified_; }
    int status() const { return status_; }
    std::int64_t content_length() const { return content_length_; }
    // As http_request::answered.
    bool answered() const { return answered_; }

  private:
    void query_reply(inet::request& req);
    // Each returns true when the body was read whole.
    bool read_body(inet::request& req, progress_listener& listener);
    bool read_body_bz2(inet::request& req, progress_listener& listener);
    template <typename Put>
    bool read_loop(inet::request& req, progress_listener& listener, Put put);

    std::string url_;
    std::ostream& sink_;
    std::int64_t size_cap_;
    std::chrono::milliseconds time_limit_;
    inet::low_speed_rule low_speed_;
    request_kind kind_;
    double last_modified_ = 0;
    bool reply_queried_ = false;
    // A reply whose status can't be read counts as refused.
    int status_ = 401;
    bool replied_ = false;
    bool answered_ = false;
    std::int64_t content_length_ = 0;
    char buffer_[1024];
};

// The header lines in the order they go out: the map's order, then the proxy line when a proxy is on.
std::vector<std::string> header_lines(const std::map<std::string, std::string>& headers);

// Offer the stored credentials on the request: the server's only to the server's own scheme, host and port.
bool set_server_credentials(inet::request& req, const inet::url_parts& target);
bool set_proxy_credentials(inet::request& req);
bool ask_proxy_credentials(inet::request& req);

// "Sun, 06 Nov 1994 08:49:37 GMT" (without " GMT" when with_gmt is false).
std::string format_http_date(double jd, bool with_gmt);
// Reads the RFC 1123, RFC 850 and asctime forms as UTC; 0 when the text is not one of them.
double parse_http_date(const std::string& text);
// The part after the last slash; empty when the URL holds none.
std::string url_file_name(const std::string& url);
// The URL with the values of its session and e-mail fields masked, for the log.
std::string redact_url(const std::string& url);

// True when the bytes start like a JPEG, PNG, GIF, BMP or TIFF file or a tar archive of frames: an error
// page is none of them.
bool body_is_image(const std::string& bytes);
