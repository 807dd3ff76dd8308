// A local HTTP server that speaks the application's server protocol (log-in, resource chain,
// images) from a resource_set, bound to loopback only, with switches that make it misbehave.
#pragma once

#include "sample_server/resource_set.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sample {

enum class fault {
    none,
    not_found,              // 404 with an HTML page
    unauthorized,           // 401 always, whatever credentials come
    proxy_auth_required,    // 407, as a proxy that keeps refusing
    html_instead_of_image,  // 200 with an HTML page as the body
    no_content_length,      // the body in chunks, no Content-Length
    truncated_chunked,      // the first half of the body in chunks, then the connection closes
    truncated_body,         // Content-Length promises more than is sent, then the connection closes
    bad_bz2,                // a body that is not bz2 data
    truncated_bz2,          // the first half of the bz2 body, with a matching Content-Length
    slow_body,              // the body in 1024-byte pieces with a pause after each
    stalled_body,           // all but the last 1024 bytes at once, the rest only after release_stalled()
};

struct request_record {
    std::string script;  // "nlogin.php", "data_chain.php", "image", or the raw path
    std::map<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;
    bool proxied = false;  // came in absolute form, as to a proxy
    int status = 0;        // as sent: 200 for a body served without a status of its own
};

class server {
  public:
    explicit server(resource_set& resources);
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // Binds 127.0.0.1 on the given port (an ephemeral one for 0) and serves on a thread of its own;
    // returns the port.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>/": the script base; image_prefix() adds "media/images/".
    std::string base_url() const;
    std::string image_prefix() const;

    // A fault for requests whose resource id, image name or script name contains match (all when empty),
    // for the next `times` of them, or for every one when times is 0.
    void set_fault(fault kind, std::string match = {}, int times = 0);
    void clear_faults();
    // Answer 401 to requests without these Basic credentials.
    void require_credentials(std::string user, std::string password);
    void set_slow_pause_ms(int ms) { slow_pause_ms_ = ms; }
    // Lets every stalled body finish, until stalled_body is set again (stop() releases them too; a stall also
    // ends by itself after a minute).
    void release_stalled();
    // While not ready (its data still being made) every request gets 503 with Retry-After, so that a
    // client never takes a missing answer for a missing resource.
    void set_ready(bool ready) { ready_ = ready; }

    std::vector<request_record> requests() const;
    int count(const std::string& script, const std::string& resid = {}) const;
    void clear_requests();
    // The requests recorded so far, in arrival order, leaving the record empty: a long-running server
    // prints them without losing any or keeping them all.
    std::vector<request_record> take_requests();

  private:
    void handle(const std::string& path, const httplib::Request& req, httplib::Response& res, bool proxied);
    void login(const httplib::Request& req, httplib::Response& res, fault kind);
    void serve(const resource& r, const std::string& content_type, const httplib::Request& req,
               httplib::Response& res, fault kind);
    // The fault the request meets, used up when it was set for a number of requests.
    fault take_fault(const std::string& name);
    bool authorised(const httplib::Request& req) const;

    resource_set& resources_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    struct fault_rule {
        fault kind;
        std::string match;
        int remaining;  // 0: every request
    };
    std::vector<fault_rule> faults_;
    std::string user_;
    std::string password_;
    std::vector<request_record> log_;
    int slow_pause_ms_ = 20;
    std::condition_variable stall_released_;
    bool stalls_released_ = false;
    std::atomic<bool> ready_{true};
};

}  // namespace sample
