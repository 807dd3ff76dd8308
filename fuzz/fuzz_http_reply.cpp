// Answers one GET on a loopback server with arbitrary bytes, reads status, headers and body through the
// HTTP layer, and parses the date headers and the URL helpers with the same bytes.
#include "platform/inet/inet.h"
#include "platform/tests/inet_raw_server.h"
#include "store/http_client.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex reply_mutex;
std::string reply_bytes;

inet_test::raw_server& server() {
    static const bool direct = [] {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        return true;
    }();
    (void)direct;
    static inet_test::raw_server s([](const std::string&, int) {
        std::lock_guard lock(reply_mutex);
        return reply_bytes;
    });
    return s;
}

// No "//" may reach the wire: a redirect must never name another host, so every request stays on loopback.
std::string loopback_only(std::string bytes) {
    for (std::size_t i = bytes.find("//"); i != std::string::npos; i = bytes.find("//", i))
        bytes[i + 1] = '_';
    return bytes;
}

void exercise_text(const std::string& text) {
    parse_http_date(text);
    url_file_name(text);
    redact_url(text);
    inet::url_parts parts;
    inet::crack_url(text, parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = loopback_only(std::string(reinterpret_cast<const char*>(data), size));
    exercise_text(bytes);
    {
        std::lock_guard lock(reply_mutex);
        reply_bytes = bytes;
    }
    static inet::session session(inet::proxy_settings{});
    inet::connection conn(session, "http", "127.0.0.1", server().port(), "", "");
    inet::request req(conn, "/fuzz");
    req.set_time_limit(std::chrono::seconds(5));
    if (!req.send()) return 0;
    for (const char* name : {"Last-Modified", "Content-Length", "Location", "Date", "Expires"})
        if (auto value = req.header(name)) exercise_text(*value);
    char buffer[4096];
    std::size_t total = 0;
    for (long n; (n = req.read(buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::size_t>(n);
        if (total > size) __builtin_trap();  // no more body than bytes sent
    }
    return 0;
}
