// Small HTTP layer over libcurl: a process-wide session with its proxy settings, connections per
// scheme/host/port and requests whose reply headers and body are pulled by the caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inet {

// A URL split into what a connection and a request need. The path keeps its query string.
struct url_parts {
    std::string scheme;  // lower case: "http" or "https"
    std::string host;
    int port = 0;
    std::string path;
};

// Splits an absolute URL; false when it is not one, or its scheme is neither http nor https.
bool crack_url(const std::string& url, url_parts& out);

struct proxy_settings {
    bool enabled = false;  // false: the http_proxy / https_proxy / no_proxy environment applies
    std::string server;    // host:port, or a URL
    std::string bypass;    // semicolon or comma separated host list
};

// The root of every connection. Opening it initialises libcurl once for the process.
class session {
  public:
    explicit session(proxy_settings proxy);
    const proxy_settings& proxy() const { return proxy_; }
    void set_proxy_credentials(std::string user, std::string password);
    std::pair<std::string, std::string> proxy_credentials() const;
    // Requests in flight per connection and slot pool; more wait for a free slot of their pool.
    void set_max_connections_per_server(int count) { max_per_server_ = count; }
    int max_connections_per_server() const { return max_per_server_; }

  private:
    proxy_settings proxy_;
    mutable std::mutex mutex_;
    std::string proxy_user_;
    std::string proxy_password_;
    int max_per_server_ = 5;
};

// Which of a server's sets of connection slots a request waits for: one set per kind of exchange, each with
// the server's full count. A kind that a slow server trickles fills only its own slots, which the low-speed
// rule frees only once its time has passed and a steady trickle above the rule never frees: the log-in,
// a feed or a picture then never waits behind the others, nor behind downloads.
enum class slot_pool { download, login, feed, picture };
inline constexpr int slot_pool_count = 4;

// One server endpoint. Holds the credentials offered when the server asks for them.
class connection {
  public:
    connection(session& root, std::string scheme, std::string host, int port, std::string user,
               std::string password);
    session& root() const { return root_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    std::string origin() const;

    void acquire_slot(slot_pool pool);
    void release_slot(slot_pool pool);

  private:
    session& root_;
    std::string scheme_;
    std::string host_;
    int port_;
    std::string user_;
    std::string password_;
    std::mutex slot_mutex_;
    std::condition_variable slot_free_;
    int in_use_[slot_pool_count] = {};  // by slot_pool
};

// A transfer that moves fewer than bytes_per_second, averaged over a few seconds, for `time` on end is
// given up; waiting for the reply counts, a transfer held back for a slow reader does not. A server that
// accepts and then stays silent, or sends a byte now and then, would otherwise hold its connection slot
// until the request's whole time limit has passed. 0 bytes or 0 s: no such rule.
struct low_speed_rule {
    long bytes_per_second = 0;
    std::chrono::seconds time{0};
};
// Well below the slowest line that must still work (a modem's 5 kB/s), and long enough to ride out a server
// that takes a while to build its reply or a network that drops out for a few seconds.
inline constexpr low_speed_rule default_low_speed{1024, std::chrono::seconds(30)};

// One GET. send() returns once the final reply's headers are in; read() then pulls the body.
class request {
  public:
    request(connection& conn, std::string path);
    ~request();
    request(const request&) = delete;
    request& operator=(const request&) = delete;

    // Extra header lines, each "Name: value", sent in the given order.
    void set_headers(std::vector<std::string> lines);
    void set_server_credentials(const std::string& user, const std::string& password);
    void set_proxy_credentials(const std::string& user, const std::string& password);
    // The longest the whole request may take, from the first send to the last body byte, credential
    // retries included; once it has passed, send() and read() fail and timed_out() is true. 0: no limit.
    void set_time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }
    bool timed_out() const;
    void set_low_speed(low_speed_rule rule) { low_speed_ = rule; }
    // Before the first send; downloads unless set.
    void set_slot_pool(slot_pool pool) { pool_ = pool; }
    // True when the last transfer was given up by the low-speed rule.
    bool too_slow() const;
    // Asked on the sending and reading thread between rounds of transfer work, at least every tenth of a
    // second even while nothing arrives: once it says true the transfer ends and aborted() holds. Another
    // thread stops a request that hangs through what it asks (a cancelled job's listener, say).
    void set_stop_check(std::function<bool()> stopped) { stop_check_ = std::move(stopped); }
    bool aborted() const;

    // Sends (or sends again, after credentials were set); false when no reply came.
    bool send();
    // The final reply's status; 0 when none.
    int status() const { return status_; }
    // The value of a reply header (case-insensitive name), when the reply carried it.
    std::optional<std::string> header(std::string_view name) const;
    // Copies at most size body bytes; 0 at the end of a complete body, -1 on a failed or short body.
    long read(char* buffer, std::size_t size);
    // libcurl's code and text for the last failure (0 and empty when none).
    int error_code() const { return error_; }
    std::string error_text() const;
    const std::string& url() const { return url_; }

  private:
    struct impl;
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    void start_transfer();
    void stop_transfer();
    bool pump();  // one round of transfer work; false when the transfer has ended
    void abort_transfer();

    connection& conn_;
    std::string url_;
    std::unique_ptr<impl> impl_;
    std::vector<std::string> header_lines_;
    std::vector<std::pair<std::string, std::string>> reply_headers_;
    std::string body_;
    std::size_t body_pos_ = 0;
    bool paused_ = false;
    bool headers_done_ = false;
    bool finished_ = false;
    bool slot_held_ = false;
    slot_pool pool_ = slot_pool::download;
    std::chrono::milliseconds time_limit_{0};
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point ended_{};
    low_speed_rule low_speed_ = default_low_speed;
    std::function<bool()> stop_check_;
    int status_ = 0;
    int error_ = 0;
};

// True when some network interface other than loopback is up and running.
bool network_available();

}  // namespace inet

namespace inet {
// Whether a TCP (and, for https, TLS) connection to the URL's host can be made within a few seconds; through
// the proxy when one is enabled.
bool check_connection(const std::string& url, const proxy_settings& proxy = {});
}  // namespace inet
