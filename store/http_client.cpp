/*
 * Runs one HTTP GET per http_request: perform builds the fixed headers, and an http_connection
 * takes a cached connection for the URL's origin and sends. It answers up to
 * max_credential_retries refusals with server or proxy credentials, then reads the status and
 * headers and streams the body into the caller's stream, through a bz2 decoder for a 200 reply to
 * a .bz2 name. The outcome lands in the listener and in answered, and Last-Modified goes back into
 * the request's mod_time. The low-speed rule and the credential texts are shared across threads
 * under their own mutexes.
 */
#include "store/http_client.h"

#include <algorithm>
#include <boost/format.hpp>
#include <exception>
#include <mutex>
#include <string_view>

#include "foundation/julian.h"
#include "foundation/log.h"
#include "foundation/tar.h"
#include "store/app_settings.h"
#include "store/bz2_stream.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/splash_status.h"

// Sent as is in every request's User-Agent header; empty until something sets it.
std::string user_agent;

namespace {

// Guards low_speed_now, since a test may change the rule while requests on other threads copy it.
std::mutex low_speed_mutex;
inet::low_speed_rule low_speed_now = inet::default_low_speed;

// The credential texts are replaced by the proxy dialog on the requesting thread while others read them.
std::mutex credentials_mutex;

// Formats only when logging is on, so the arguments cost nothing otherwise; the fold feeds each
// argument to the next %N% slot in order.
template <typename... Args>
void log_fmt(const char* format, const Args&... args) {
    if (!logging_enabled) return;
    boost::format f(format);
    (f % ... % args);
    log_line(f.str());
}

// True only when the URL parses and matches a's scheme, host and port; an unparseable URL never
// matches.
bool same_origin(const inet::url_parts& a, const std::string& url) {
    inet::url_parts b;
    return inet::crack_url(url, b) && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

// Each http_request copies the rule when it is made, so a change reaches only requests made
// afterwards.
void set_low_speed_rule(const inet::low_speed_rule& rule) {
    std::lock_guard lock(low_speed_mutex);
    low_speed_now = rule;
}

inet::low_speed_rule current_low_speed_rule() {
    std::lock_guard lock(low_speed_mutex);
    return low_speed_now;
}

std::vector<std::string> header_lines(const std::map<std::string, std::string>& headers) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers)
        lines.push_back(name + ": " + value);
    if (proxy_enabled) lines.push_back("Proxy-Connection: Keep-Alive");
    return lines;
}

void http_request::perform(progress_listener& listener) {
    // The listener starts failed, so an empty URL leaves it in that state with no exchange
    // attempted.
    listener.set_status(progress_listener::state_failed);
    if (url_.empty()) return;
    listener.set_status(progress_listener::state_running);
    std::map<std::string, std::string> headers{
        {"Accept", "*/*"}, {"Pragma", "no-cache"}, {"Connection", "close"}, {"User-Agent", user_agent}};
    // Only a time past this Julian day is sent; the default 0 sends no If-Modified-Since header.
    if (mod_time_ > 2440587.5) headers["If-Modified-Since"] = format_http_date(mod_time_, true);
    http_connection connection(*this, *sink_);
    listener.set_status(progress_listener::state_running);
    connection.send(headers, listener);
    // mod_time_ is overwritten with the reply's Last-Modified, or 0 when the reply had none, so a
    // later perform asks against the server's own date.
    mod_time_ = connection.last_modified();
    answered_ = connection.answered();
}

http_connection::http_connection(const http_request& request, std::ostream& sink)
    : url_(request.url()),
      sink_(sink),
      size_cap_(request.size_cap()),
      time_limit_(request.time_limit()),
      low_speed_(request.low_speed()),
      kind_(request.kind()) {}

bool http_connection::send(const std::map<std::string, std::string>& headers, progress_listener& listener) {
    listener.set_status(progress_listener::state_running);
    auto root = internet_root();
    if (!root) {
        listener.set_status(progress_listener::state_failed);
        return false;
    }
    log_line(redact_url(url_));
    inet::url_parts parts;
    if (!inet::crack_url(url_, parts)) {
        listener.set_status(progress_listener::state_failed);
        return false;
    }
    // Empty credentials here; server and proxy credentials go onto the request only after a 401 or
    // 407.
    auto conn = cached_connection(parts, "", "");
    if (!conn) {
        log_line("connection failed");
        listener.set_status(progress_listener::state_failed);
        return false;
    }
    listener.attach(url_);
    log_line("connection succeeded");
    inet::request req(*conn, parts.path);
    log_line("request succeeded");
    req.set_headers(header_lines(headers));
    req.set_time_limit(time_limit_);
    req.set_low_speed(low_speed_);
    req.set_slot_pool(kind_);
    // A cancel made on another thread ends the transfer even while the server sends nothing.
    req.set_stop_check([&listener] { return listener.stopped(); });

    // Each pass sends once. A 401 or 407 is answered with credentials and sent again, at most
    // max_credential_retries more times; any other status, a send error or credentials that can't
    // be given ends the loop with the last reply kept.
    for (int retries = 0;; ++retries) {
        if (!req.send()) {
            log_fmt("HttpQueryInfo: error %1%", req.error_code());
            break;
        }
        int status = req.status();
        if ((status != 401 && status != 407) || retries >= max_credential_retries) break;
        // The refusal's body is read off and dropped before asking again.
        long got;
        while ((got = req.read(buffer_, 511)) > 0)
            log_fmt("got %1% bytes", got);
        bool again = status == 401 ? set_server_credentials(req, parts) : set_proxy_credentials(req);
        if (!again) break;
    }

    // Runs even after a send error: with no status the reply counts as not given and status_ stays
    // at its 401 default, so the state below is failed.
    query_reply(req);
    if (status_ != 200) log_fmt("error status: %1%", status_);
    bool whole = false;
    try {
        // Only a real reply is decoded: an error page of a .bz2 URL is not bz2 data.
        if (url_file_name(url_).find(".bz2") != std::string::npos && status_ == 200)
            whole = read_body_bz2(req, listener);
        else
            whole = read_body(req, listener);
    } catch (const std::exception& e) {
        log_fmt("body failed: %1%", e.what());
        whole = false;
    }

    if (req.timed_out())
        log_fmt("request took longer than %1% s; ended", std::chrono::duration<double>(time_limit_).count());
    if (req.too_slow())
        log_fmt("transfer slower than %1% bytes/s for %2% s; ended", low_speed_.bytes_per_second,
                low_speed_.time.count());
    // A 304 with no body, say, counts as answered (status below 500, body read whole) while the
    // listener still ends failed because the status is not 200.
    answered_ = replied_ && status_ < 500 && whole;
    // A cancel outranks everything, so a transfer stopped part-way reports cancelled rather than
    // failed.
    int state = listener.stopped()           ? progress_listener::state_cancelled
                : (status_ != 200 || !whole) ? progress_listener::state_failed
                                             : progress_listener::state_done;
    listener.set_status(state);
    log_line("request complete");
    return state == progress_listener::state_done;
}

void http_connection::query_reply(inet::request& req) {
    reply_queried_ = true;
    // A status of 0 means no reply was read; status_ then keeps its 401 default.
    replied_ = req.status() != 0;
    if (replied_) status_ = req.status();
    if (auto length = req.header("Content-Length")) {
        try {
            // A Content-Length that is not a number is taken as 0, which reads the body to its end
            // with no length check.
            content_length_ = std::stoll(*length);
        } catch (const std::exception&) {
            content_length_ = 0;
        }
    }
    if (auto modified = req.header("Last-Modified")) last_modified_ = parse_http_date(*modified);
    log_fmt("status: %1%, length: %2%, time: %3%", status_, content_length_, last_modified_);
}

template <typename Put>
bool http_connection::read_loop(inet::request& req, progress_listener& listener, Put put) {
    std::int64_t total = 0;
    while (!listener.stopped()) {
        // With a known length each read asks for at most what is left: length 2500 reads 1024,
        // 1024, then 452, and the next pass sees 0 and stops. An unknown length (below 1) reads
        // 1024-byte chunks until the server sends 0 bytes.
        std::int64_t size =
            content_length_ < 1 ? 1024 : std::min<std::int64_t>(1024, content_length_ - total);
        if (size <= 0) break;
        long got = req.read(buffer_, static_cast<std::size_t>(size));
        if (got < 0) {
            log_fmt("read failed: %1%", req.error_text());
            return false;
        }
        log_fmt("got %1% bytes", got);
        if (listener.stopped() || got == 0) break;
        // The cap is checked before the chunk is written, so the sink never receives more than
        // size_cap_ bytes of raw body.
        if (total + got > size_cap_) {
            log_fmt("body larger than %1% bytes", size_cap_);
            return false;
        }
        put(buffer_, static_cast<std::size_t>(got));
        total += got;
        listener.progress(total, content_length_);
    }
    // A body shorter than its announced length is incomplete, not done.
    return content_length_ < 1 || total >= content_length_;
}

bool http_connection::read_body(inet::request& req, progress_listener& listener) {
    return read_loop(req, listener,
                     [this](const char* data, std::size_t n) {
                         sink_.write(data, static_cast<std::streamsize>(n));
                     }) &&
           !sink_.fail();
}

bool http_connection::read_body_bz2(inet::request& req, progress_listener& listener) {
    // The sink gets the cap too, so the decoded output is bounded as well as the compressed bytes
    // that read_loop counts.
    bz2_sink sink(sink_, static_cast<std::uint64_t>(size_cap_));
    bool whole = read_loop(req, listener, [&sink](const char* data, std::size_t n) { sink.write(data, n); });
    // finish runs only on a whole, uncancelled stream, so a cut-off or stopped transfer fails
    // without reaching it.
    if (!whole || listener.stopped()) return false;
    sink.finish();  // throws when the stream has no end
    return !sink_.fail();
}

// Copies the texts under the lock and offers them outside it; an empty user name or a target of
// another origin than server_base declines, which ends the retry loop.
bool set_server_credentials(inet::request& req, const inet::url_parts& target) {
    std::string user, password;
    {
        std::lock_guard lock(credentials_mutex);
        user = auth_username;
        password = auth_password;
    }
    if (user.empty()) return false;
    // The server's credentials are for the server alone, never for a webcam or other host.
    if (!same_origin(target, server_base())) return false;
    req.set_server_credentials(user, password);
    return true;
}

bool set_proxy_credentials(inet::request& req) {
    std::string user;
    {
        std::lock_guard lock(credentials_mutex);
        user = proxy_username;
    }
    // With no stored proxy user the dialog is asked; the texts are read again afterwards because
    // the dialog's answer is stored in the shared proxy_username and proxy_password.
    if (user.empty() && !ask_proxy_credentials(req)) return false;
    std::string password;
    {
        std::lock_guard lock(credentials_mutex);
        user = proxy_username;
        password = proxy_password;
    }
    if (user.empty()) return false;
    req.set_proxy_credentials(user, password);
    return true;
}

// The splash window is hidden while the dialog is up and shown again after, whatever the answer.
bool ask_proxy_credentials(inet::request&) {
    splash_set_visible(false);
    std::string user, password;
    bool retry = store_calls().proxy_credentials_dialog(user, password);
    log_fmt("InternetErrorDlg: error %1%", retry ? 12032 : 0);
    splash_set_visible(true);
    if (!retry) {
        log_line("get_proxy_auth() failed");
        return false;
    }
    {
        std::lock_guard lock(credentials_mutex);
        proxy_username = user;
        proxy_password = password;
    }
    log_fmt("get_proxy_auth()=%1%:%2%", user, password.empty() ? "" : "***");
    return true;
}

namespace {

const char* const weekday_abbrev[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const weekday_full[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
const char* const month_abbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Drops n characters, giving an empty view instead of throwing when n runs past the end.
std::string_view drop(std::string_view t, std::size_t n) {
    return n >= t.size() ? std::string_view{} : t.substr(n);
}

// Leading decimal digits (after blanks); 0 when there are none.
int number(std::string_view t, std::size_t count) {
    // Looks only at the first count characters: number(" 6 08", 2) skips the blank and reads 6.
    t = t.substr(0, std::min(count, t.size()));
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    int value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        value = value * 10 + (t[i] - '0');
    return value;
}

// Months 1 to 12 by the three-letter prefix; 0 when none matches, which makes parse_http_date
// return 0.
int month_of(std::string_view t) {
    for (int m = 0; m < 12; ++m)
        if (t.starts_with(month_abbrev[m])) return m + 1;
    return 0;
}

}  // namespace

std::string format_http_date(double jd, bool with_gmt) {
    int year, month, day, hour, minute, second, weekday;
    julian_to_date(jd, year, month, day, hour, minute, second, weekday);
    // (month + 11) % 12 maps month 1 to index 0 and 12 to 11; weekday % 7 keeps the index inside
    // the table.
    return (boost::format("%1%, %2$02d %3% %4$04d %5$02d:%6$02d:%7$02d%8%") % weekday_abbrev[weekday % 7] %
            day % month_abbrev[(month + 11) % 12] % year % hour % minute % second % (with_gmt ? " GMT" : ""))
        .str();
}

double parse_http_date(const std::string& text) {
    std::string_view t(text);
    int year = 0, month = 0, day = 0;
    std::string_view clock;
    // The full-weekday form, e.g. "Sunday, 06-Nov-94 08:49:37 GMT": after the comma come day 6,
    // month Nov, the two-digit year 94 and the clock at "08:49:37".
    bool full = std::any_of(std::begin(weekday_full), std::end(weekday_full),
                            [&](const char* d) { return t.starts_with(d); });
    if (full) {
        std::size_t comma = t.find(", ");
        if (comma == std::string_view::npos) return 0;
        t = drop(t, comma + 2);
        day = number(t, 2);
        t = drop(t, 3);
        month = month_of(t);
        t = drop(t, 4);
        int y = number(t, 2);
        // Two-digit years above 89 fall in the 1900s, the rest in the 2000s: 94 gives 1994, 05
        // gives 2005.
        year = y > 89 ? 1900 + y : 2000 + y;
        clock = drop(t, 3);
    } else {
        bool abbrev = std::any_of(std::begin(weekday_abbrev), std::end(weekday_abbrev),
                                  [&](const char* d) { return t.starts_with(d); });
        if (!abbrev) return 0;
        // No comma: the asctime form "Sun Nov  6 08:49:37 1994", with the month after the first
        // blank, the blank-padded day, the clock, and the year nine characters past the clock's
        // start.
        if (t.find(", ") == std::string_view::npos) {
            t = drop(t, t.find(' ') == std::string_view::npos ? t.size() : t.find(' ') + 1);
            month = month_of(t);
            t = drop(t, 4);
            day = number(t, 2);
            clock = drop(t, 3);
            year = number(drop(clock, 9), 4);
        } else {
            // The abbreviated form with a comma, "Sun, 06 Nov 1994 08:49:37 GMT": day 6, month
            // Nov, year 1994, clock from "08:49:37".
            t = drop(t, t.find(", ") + 2);
            day = number(t, 2);
            t = drop(t, 3);
            month = month_of(t);
            t = drop(t, 4);
            year = number(t, 4);
            clock = drop(t, 5);
        }
    }
    if (month == 0) return 0;
    // The clock is read as fixed fields: hours at 0, minutes at 3, seconds at 6, e.g. 08, 49 and
    // 37.
    return julian_day(year, month, day, number(clock, 2), number(drop(clock, 3), 2),
                      number(drop(clock, 6), 2));
}

// Query text stays part of the name, so the .bz2 check on "x.bz2?v=1" still finds the suffix.
std::string url_file_name(const std::string& url) {
    std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string() : url.substr(slash + 1);
}

// Fields are copied in order, and only the values of sid, email and password fields that carry an
// '=' are masked: "a?sid=9&x=2" becomes "a?sid=***&x=2". A URL with no '?' comes back unchanged.
std::string redact_url(const std::string& url) {
    std::size_t query = url.find('?');
    if (query == std::string::npos) return url;
    std::string out = url.substr(0, query + 1);
    std::string_view rest = std::string_view(url).substr(query + 1);
    bool first = true;
    while (true) {
        std::size_t amp = rest.find('&');
        std::string_view field = rest.substr(0, amp);
        std::size_t eq = field.find('=');
        std::string_view name = field.substr(0, eq);
        if (!first) out += '&';
        first = false;
        if (eq != std::string_view::npos && (name == "sid" || name == "email" || name == "password"))
            out += std::string(name) + "=***";
        else
            out += field;
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return out;
}

// Compares only the leading bytes against fixed signatures and the tar header check; an empty
// string matches none.
bool body_is_image(const std::string& bytes) {
    std::string_view b(bytes);
    return b.starts_with("\xFF\xD8\xFF") || b.starts_with("\x89PNG\r\n\x1A\n") || b.starts_with("GIF87a") ||
           b.starts_with("GIF89a") || b.starts_with("BM") || b.starts_with(std::string_view("II*\0", 4)) ||
           b.starts_with(std::string_view("MM\0*", 4)) || tar_header::starts_archive(b);
}
