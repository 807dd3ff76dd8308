/*
 * Runs HTTP GETs through libcurl on the caller's own thread, with no worker of its own. A session
 * holds proxy settings and credentials shared by its connections, a connection builds the origin
 * URL and counts requests in flight per slot pool, and each request owns an easy handle inside a
 * multi handle of its own. send() takes a slot on first use, then runs rounds of transfer work
 * until the final reply's headers arrive; read() runs further rounds until body bytes are
 * buffered, so the callbacks fill the request's buffers only inside those rounds. The slot is
 * given back when the request is destroyed.
 */
#include "platform/inet/inet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace inet {

namespace {

// on_body checks before it appends, so the buffer can go past this by one chunk before libcurl is
// told to pause.
constexpr std::size_t pause_threshold = 256 * 1024;  // bytes buffered before libcurl is paused
constexpr int max_redirects = 5;
// The longest one round of transfer work waits for the network: without a stop check nothing else needs
// the thread, with one it must notice a stop while the server stays silent.
constexpr int idle_wait_ms = 1000;
constexpr int idle_wait_with_stop_ms = 100;

// libcurl copies the texts it is given.
void use_proxy(CURL* e, const proxy_settings& proxy) {
    if (!proxy.enabled) return;
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.server.c_str());
    // libcurl's no-proxy list is comma separated; an empty list is passed as null rather than as
    // an empty text.
    std::string bypass = proxy.bypass;
    std::replace(bypass.begin(), bypass.end(), ';', ',');
    curl_easy_setopt(e, CURLOPT_NOPROXY, bypass.empty() ? nullptr : bypass.c_str());
}

void global_init() {
    // A function-local static runs curl_global_init once even when sessions are made on several
    // threads; a failure is not retried.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// Empty when the part is missing or libcurl refuses it; libcurl's copy is freed here.
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

bool crack_url(const std::string& url, url_parts& out) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    if (ok) {
        out.scheme = url_part(u, CURLUPART_SCHEME);
        std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.host = url_part(u, CURLUPART_HOST);
        std::string port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        out.port = port.empty() ? 0 : std::atoi(port.c_str());
        out.path = url_part(u, CURLUPART_PATH);
        std::string query = url_part(u, CURLUPART_QUERY);
        if (!query.empty()) out.path += "?" + query;
        // A port that atoi can't read comes out 0 and fails here, as does any scheme but http and
        // https.
        ok = (out.scheme == "http" || out.scheme == "https") && !out.host.empty() && out.port > 0;
    }
    curl_url_cleanup(u);
    return ok;
}

session::session(proxy_settings proxy) : proxy_(std::move(proxy)) {
    global_init();
}

void session::set_proxy_credentials(std::string user, std::string password) {
    std::lock_guard lock(mutex_);
    proxy_user_ = std::move(user);
    proxy_password_ = std::move(password);
}

std::pair<std::string, std::string> session::proxy_credentials() const {
    std::lock_guard lock(mutex_);
    return {proxy_user_, proxy_password_};
}

connection::connection(session& root, std::string scheme, std::string host, int port, std::string user,
                       std::string password)
    : root_(root),
      scheme_(std::move(scheme)),
      host_(std::move(host)),
      port_(port),
      user_(std::move(user)),
      password_(std::move(password)) {}

std::string connection::origin() const {
    // An IPv6 literal needs its brackets back inside a URL.
    std::string host =
        host_.find(':') != std::string::npos && host_.front() != '[' ? "[" + host_ + "]" : host_;
    return scheme_ + "://" + host + ":" + std::to_string(port_);
}

void connection::acquire_slot(slot_pool pool) {
    int& in_use = in_use_[static_cast<int>(pool)];
    std::unique_lock lock(slot_mutex_);
    // At least one slot per pool even when the session's maximum is 0 or negative; the maximum is
    // read again each time the wait wakes.
    slot_free_.wait(lock, [&] { return in_use < std::max(1, root_.max_connections_per_server()); });
    ++in_use;
}

void connection::release_slot(slot_pool pool) {
    {
        std::lock_guard lock(slot_mutex_);
        --in_use_[static_cast<int>(pool)];
    }
    // The waiters of every pool share the signal: wake them all, so one whose pool freed a slot runs.
    slot_free_.notify_all();
}

// attached is true while the easy handle sits in the multi handle; headers is the list handed to
// libcurl, so it lives as long as the transfer and is rebuilt on every start.
struct request::impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool attached = false;
    bool delivered = false;  // a callback ran during the last perform
    char error_buffer[CURL_ERROR_SIZE] = {};
};

request::request(connection& conn, std::string path)
    : conn_(conn),
      url_(conn.origin() + (path.empty() || path.front() != '/' ? "/" : "") + path),
      impl_(std::make_unique<impl>()) {
    impl_->easy = curl_easy_init();
    impl_->multi = curl_multi_init();
}

request::~request() {
    // The easy handle leaves the multi handle before either is cleaned up, and the slot is given
    // back last.
    stop_transfer();
    if (impl_->headers) curl_slist_free_all(impl_->headers);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
    if (slot_held_) conn_.release_slot(pool_);
}

void request::set_headers(std::vector<std::string> lines) {
    header_lines_ = std::move(lines);
}

void request::set_server_credentials(const std::string& user, const std::string& password) {
    if (!impl_->easy) return;
    curl_easy_setopt(impl_->easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(impl_->easy, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(impl_->easy, CURLOPT_PASSWORD, password.c_str());
}

void request::set_proxy_credentials(const std::string& user, const std::string& password) {
    if (!impl_->easy) return;
    curl_easy_setopt(impl_->easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(impl_->easy, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(impl_->easy, CURLOPT_PROXYPASSWORD, password.c_str());
}

// Every send sets all options again on the same easy handle and clears what the previous reply
// left, so a second send after credentials were set starts from a clean state.
void request::start_transfer() {
    CURL* e = impl_->easy;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Without signals libcurl can run on any thread; redirects stay within http and https and at
    // most five hops.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(max_redirects));
    // Credentials go only to the host they were given for, never to a redirect target.
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    // Both parts must be positive for the rule to apply; 0 passed to libcurl turns the check off.
    const bool low_speed_on = low_speed_.bytes_per_second > 0 && low_speed_.time.count() > 0;
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, low_speed_on ? low_speed_.bytes_per_second : 0L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     low_speed_on ? static_cast<long>(low_speed_.time.count()) : 0L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->error_buffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &request::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &request::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

    const proxy_settings& proxy = conn_.root().proxy();
    use_proxy(e, proxy);
    // The session's proxy credentials, when both are set, replace any the request was given
    // directly.
    if (proxy.enabled) {
        auto [user, password] = conn_.root().proxy_credentials();
        if (!user.empty() && !password.empty()) set_proxy_credentials(user, password);
    }

    if (impl_->headers) curl_slist_free_all(impl_->headers);
    impl_->headers = nullptr;
    for (const auto& line : header_lines_)
        impl_->headers = curl_slist_append(impl_->headers, line.c_str());
    // Our own Accept and no Expect; libcurl adds Host.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl_->headers);
    if (time_limit_.count() > 0) {
        // What is left of the request's time: a retry with credentials doesn't start the clock again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        // At least 1 ms: libcurl reads 0 as no timeout, so a request whose deadline has passed
        // still ends at once.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, left.count())));
    }

    reply_headers_.clear();
    body_.clear();
    body_pos_ = 0;
    paused_ = false;
    headers_done_ = false;
    finished_ = false;
    status_ = 0;
    error_ = 0;
    impl_->error_buffer[0] = 0;
    // A failed add ends the transfer at once, so send's loop doesn't wait on a handle that will
    // never run.
    impl_->attached = curl_multi_add_handle(impl_->multi, e) == CURLM_OK;
    if (!impl_->attached) {
        finished_ = true;
        error_ = CURLE_FAILED_INIT;
    }
}

void request::stop_transfer() {
    if (impl_->attached) {
        curl_multi_remove_handle(impl_->multi, impl_->easy);
        impl_->attached = false;
    }
}

bool request::send() {
    if (!impl_->easy || !impl_->multi) {
        error_ = CURLE_FAILED_INIT;
        return false;
    }
    // A resend after credentials keeps the slot it already holds instead of queueing again.
    if (!slot_held_) {
        conn_.acquire_slot(pool_);
        slot_held_ = true;
        deadline_ = std::chrono::steady_clock::now() + time_limit_;
    }
    stop_transfer();
    start_transfer();
    // Stops at the end of the final header block, or earlier when the transfer ends; status_ stays
    // 0 only when no status line arrived.
    while (!headers_done_ && !finished_)
        pump();
    return status_ != 0;
}

void request::abort_transfer() {
    stop_transfer();
    finished_ = true;
    headers_done_ = true;
    ended_ = std::chrono::steady_clock::now();
    error_ = CURLE_ABORTED_BY_CALLBACK;
}

bool request::pump() {
    if (finished_) return false;
    // The stop check runs before any work, so a stop raised during a wait is seen within one poll
    // interval.
    if (stop_check_ && stop_check_()) {
        abort_transfer();
        return false;
    }
    int running = 0;
    impl_->delivered = false;
    curl_multi_perform(impl_->multi, &running);
    int queued = 0;
    // This multi handle holds only this request's easy handle, so a DONE message is always this
    // transfer's end.
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            finished_ = true;
            ended_ = std::chrono::steady_clock::now();
            error_ = msg->data.result;
            headers_done_ = true;
        }
    }
    if (finished_) return false;
    // Waits only when the round produced nothing: a round that delivered data, or a paused
    // transfer that read() must resume, returns straight away.
    if (!impl_->delivered && !paused_)
        curl_multi_poll(impl_->multi, nullptr, 0, stop_check_ ? idle_wait_with_stop_ms : idle_wait_ms,
                        nullptr);
    return true;
}

std::size_t request::on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<request*>(self_ptr);
    std::size_t n = size * count;
    self->impl_->delivered = true;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new reply begins (after a redirect or an interim reply): forget the previous one's headers.
        self->reply_headers_.clear();
        std::size_t sp = line.find(' ');
        // Example: "HTTP/1.1 200 OK" has its first space at 8 and gives 200; a status line with no
        // space gives 0.
        self->status_ =
            sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        return n;
    }
    // The blank line ends a header block, and only a final one marks the headers done: an interim
    // 1xx keeps the status below 200 and a 3xx with Location will be followed, while a 3xx without
    // it is final.
    if (trim(line).empty()) {
        bool redirect = self->status_ >= 300 && self->status_ < 400 && self->header("Location").has_value();
        if (self->status_ >= 200 && !redirect) self->headers_done_ = true;
        return n;
    }
    std::size_t colon = line.find(':');
    // Lines without a colon are dropped; names and values are stored trimmed of surrounding white
    // space, which also removes the line's CRLF.
    if (colon != std::string_view::npos)
        self->reply_headers_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return n;
}

std::size_t request::on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<request*>(self_ptr);
    std::size_t n = size * count;
    self->impl_->delivered = true;
    // Any body data lets send() return even when no final header block was marked done.
    self->headers_done_ = true;
    // When the reader has taken everything, the buffer is reset instead of growing.
    if (self->body_pos_ == self->body_.size()) {
        self->body_.clear();
        self->body_pos_ = 0;
    }
    // Hold back a fast sender until the reader has caught up.
    if (self->body_.size() - self->body_pos_ >= pause_threshold) {
        self->paused_ = true;
        // The chunk is refused, not stored; libcurl hands the same data again once read() resumes
        // the transfer.
        return CURL_WRITEFUNC_PAUSE;
    }
    self->body_.append(data, n);
    return n;
}

std::optional<std::string> request::header(std::string_view name) const {
    for (const auto& [key, value] : reply_headers_)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

long request::read(char* buffer, std::size_t size) {
    // -1 when no transfer was ever started.
    if (!impl_->attached && !finished_) return -1;
    while (body_pos_ == body_.size()) {
        if (paused_) {
            paused_ = false;
            curl_easy_pause(impl_->easy, CURLPAUSE_CONT);
            continue;
        }
        // Buffered bytes are handed out first even after a failure; only then does the end report
        // 0 for success or -1.
        if (finished_) return error_ == CURLE_OK ? 0 : -1;
        pump();
    }
    std::size_t n = std::min(size, body_.size() - body_pos_);
    std::memcpy(buffer, body_.data() + body_pos_, n);
    body_pos_ += n;
    return static_cast<long>(n);
}

bool request::aborted() const {
    return error_ == CURLE_ABORTED_BY_CALLBACK;
}

bool request::timed_out() const {
    return error_ == CURLE_OPERATION_TIMEDOUT && !too_slow();
}

bool request::too_slow() const {
    if (error_ != CURLE_OPERATION_TIMEDOUT || low_speed_.bytes_per_second <= 0 ||
        low_speed_.time.count() <= 0)
        return false;
    // The same code ends a transfer at the time limit and a connection that never came up: the rule is only
    // at work on a connection made, before the limit.
    if (time_limit_.count() > 0 && ended_ >= deadline_) return false;
    curl_off_t connected = 0;
    return curl_easy_getinfo(impl_->easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected > 0;
}

std::string request::error_text() const {
    if (error_ == 0) return {};
    // libcurl's detailed message when it wrote one during the last transfer, its generic text for
    // the code otherwise.
    if (impl_->error_buffer[0]) return impl_->error_buffer;
    return curl_easy_strerror(static_cast<CURLcode>(error_));
}

bool network_available() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        int family = a->ifa_addr->sa_family;
        unsigned flags = a->ifa_flags;
        // The loop stops at the first interface with an IPv4 or IPv6 address that is up, running
        // and not loopback; entries with no address are skipped.
        found = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
                !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace inet

namespace inet {

bool check_connection(const std::string& url, const proxy_settings& proxy) {
    url_parts parts;
    // The URL must pass crack_url, so only http and https with a host and port get as far as
    // libcurl.
    if (!crack_url(url, parts)) return false;
    global_init();
    CURL* e = curl_easy_init();
    if (!e) return false;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Connect only: the TCP and, for https, TLS setup is made, no request is sent, and the handle
    // is freed right after.
    curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    use_proxy(e, proxy);
    bool ok = curl_easy_perform(e) == CURLE_OK;
    curl_easy_cleanup(e);
    return ok;
}

}  // namespace inet
