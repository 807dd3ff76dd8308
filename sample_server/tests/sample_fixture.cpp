/*
 * Helpers behind sample_fixture.h: a server and sample data built lazily once, a GET through the
 * application's inet layer, the chain path made from that server's session, and bz2 decoding.
 */
#include "sample_server/tests/sample_fixture.h"

#include <cstdlib>
#include <sstream>

#include "platform/inet/inet.h"
#include "store/bz2_stream.h"

namespace sample_test {

shared_server& server() {
    // Built once by a static initializer, even if threads race to it, and never deleted, so it
    // outlives every test.
    static shared_server* shared = [] {
        // Loopback requests never go through a proxy the environment may name.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        auto* s = new shared_server;
        s->http = std::make_unique<sample::server>(s->resources);
        s->port = s->http->start();
        // The data is made after start so its links carry the live base URL, and fixed_now keeps
        // it the same each run.
        sample::sample_options options;
        options.base_url = s->http->base_url();
        options.now = fixed_now;
        s->data = std::make_unique<sample::sample_data>(options);
        s->data->install(s->resources);
        return s;
    }();
    return *shared;
}

reply get(const std::string& path, const std::string& header_line) {
    // One session serves every call, while each call opens its own connection to the shared port.
    static inet::session session{inet::proxy_settings{}};
    inet::connection conn(session, "http", "127.0.0.1", server().port, "", "");
    inet::request request(conn, path);
    if (!header_line.empty()) request.set_headers({header_line});
    reply r;
    // A failed send returns status 0 and an empty body, which fails the callers' status checks.
    if (!request.send()) return r;
    r.status = request.status();
    r.last_modified = request.header("Last-Modified").value_or("");
    char buffer[65536];
    long got = 0;
    while ((got = request.read(buffer, sizeof buffer)) > 0)
        r.body.append(buffer, static_cast<std::size_t>(got));
    return r;
}

std::string chain_path(const std::string& type, const std::string& id) {
    auto& s = server();
    return "/data_chain.php?resid=" + id + "&sid=" + s.resources.sid() + "&type=" + type +
           "&uid=" + s.resources.uid();
}

std::string bz2_decode(const std::string& compressed) {
    std::ostringstream out;
    {
        bz2_sink sink(out);
        sink.write(compressed.data(), compressed.size());
        sink.finish();
    }
    return out.str();
}

}  // namespace sample_test
