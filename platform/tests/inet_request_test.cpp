/*
 * Tests the inet HTTP client against servers on the loopback interface. The raw server records
 * each request head and answers with bytes the test builds, and the slow server stays silent,
 * trickles or answers at once, chosen by path. Most tests go through get, which cracks a URL,
 * opens a connection and a request, sends it and then pulls the body in 1024-byte reads. The end
 * value of the last read tells a whole body (0) from one that was cut off or given up (-1). The
 * slot-pool tests run requests on several threads and order their endings through one shared
 * atomic counter.
 */
#include "platform/inet/inet.h"
#include "platform/tests/guarded_call.h"
#include "platform/tests/inet_raw_server.h"
#include "platform/tests/inet_slow_server.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a response with the placeholder reason "X" and Connection: close. For example, reply(200,
// "", "hi") gives "HTTP/1.1 200 X\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi". With
// with_length false the body is ended only by the server closing the connection.
std::string reply(int status, const std::string& headers, const std::string& body, bool with_length = true) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + headers;
    if (with_length) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Reads the whole body in reads of at most chunk bytes; the last read's result goes to end.
std::string read_all(inet::request& req, std::size_t chunk, long& end) {
    std::string body;
    char buf[4096];
    for (;;) {
        long n = req.read(buf, chunk);
        // No read may return more than was asked for, whatever the server sends in one packet.
        EXPECT_LE(n, static_cast<long>(chunk));
        // 0 marks a body that arrived whole and a negative value one that was cut short or given
        // up; either way the bytes gathered so far are kept.
        if (n <= 0) {
            end = n;
            return body;
        }
        body.append(buf, static_cast<std::size_t>(n));
    }
}

// When sent is false, body stays empty and end stays 0, because get reads only after a successful
// send.
struct get_result {
    bool sent = false;
    int status = 0;
    std::string body;
    long end = 0;
};

// The connection and the request live only for this call, so every get opens a new request even
// when it reuses one session.
get_result get(inet::session& s, const std::string& url, std::vector<std::string> headers = {}) {
    inet::url_parts parts;
    // EXPECT rather than ASSERT, so a URL that does not crack still goes on with empty parts and
    // fails later in the send.
    EXPECT_TRUE(inet::crack_url(url, parts));
    inet::connection conn(s, parts.scheme, parts.host, parts.port, "", "");
    inet::request req(conn, parts.path);
    req.set_headers(std::move(headers));
    get_result r;
    r.sent = req.send();
    r.status = req.status();
    // A failed send skips the read, which leaves body empty and end at 0.
    if (r.sent) r.body = read_all(req, 1024, r.end);
    return r;
}

TEST(inet_url, cracks_http_and_https_and_rejects_the_rest) {
    struct row {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    const row rows[] = {
        {"http://example.test:81/a/b.php?x=1&y=2", true, "http", "example.test", 81, "/a/b.php?x=1&y=2"},
        {"https://example.test/", true, "https", "example.test", 443, "/"},
        {"HTTP://Example.test", true, "http", "Example.test", 80, "/"},
        {"ftp://example.test/file", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
        {"not a url", false, "", "", 0, ""},
    };
    for (const auto& r : rows) {
        inet::url_parts parts;
        EXPECT_EQ(inet::crack_url(r.url, parts), r.ok) << r.url;
        // A rejected URL leaves parts unchecked, since the test does not rely on what crack_url
        // puts in it on failure.
        if (!r.ok) continue;
        EXPECT_EQ(parts.scheme, r.scheme) << r.url;
        EXPECT_EQ(parts.host, r.host) << r.url;
        EXPECT_EQ(parts.port, r.port) << r.url;
        EXPECT_EQ(parts.path, r.path) << r.url;
    }
}

TEST(inet_request, sends_header_lines_in_order_and_pulls_the_body) {
    // The body repeats the alphabet, so a dropped or repeated chunk changes the text. 5000 bytes
    // take four 1024-byte reads plus one of 904 before the read that returns 0.
    std::string body(5000, 'x');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    inet_test::raw_server srv([&](const std::string&, int) {
        return reply(200, "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", body);
    });
    inet::session s({});
    inet::url_parts parts;
    ASSERT_TRUE(inet::crack_url(srv.url("/data_chain.php?resid=a.xml&sid=1"), parts));
    inet::connection conn(s, parts.scheme, parts.host, parts.port, "", "");
    inet::request req(conn, parts.path);
    // The trailing space in the User-Agent value is sent as given, and the head is searched for
    // "t/1 \r\n" further down.
    req.set_headers({"Accept: */*", "Connection: close", "Pragma: no-cache", "User-Agent: t/1 "});
    ASSERT_TRUE(req.send());
    EXPECT_EQ(req.status(), 200);
    // The header is looked up in lowercase although the server wrote Last-Modified, so the lookup
    // ignores case. Content-Length comes from reply, not from the test's own header text.
    EXPECT_EQ(req.header("last-modified").value_or(""), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(req.header("content-length").value_or(""), "5000");
    EXPECT_FALSE(req.header("X-Missing").has_value());
    // end starts at 1 so that the later check for 0 proves that read_all set it.
    long end = 1;
    EXPECT_EQ(read_all(req, 1024, end), body);
    EXPECT_EQ(end, 0);

    auto heads = srv.heads();
    ASSERT_EQ(heads.size(), 1u);
    const std::string& h = heads[0];
    // rfind with position 0 only matches at the start, so the head must begin with this request
    // line, with path and query unchanged.
    EXPECT_EQ(h.rfind("GET /data_chain.php?resid=a.xml&sid=1 HTTP/1.1\r\n", 0), 0u) << h;
    auto at = [&](const char* line) { return h.find(line); };
    ASSERT_NE(at("Accept: */*\r\n"), std::string::npos) << h;
    EXPECT_LT(at("Accept: */*\r\n"), at("Connection: close\r\n"));
    EXPECT_LT(at("Connection: close\r\n"), at("Pragma: no-cache\r\n"));
    EXPECT_LT(at("Pragma: no-cache\r\n"), at("User-Agent: t/1 \r\n"));
    // The connection has an empty user and password, so no Authorization line may appear.
    EXPECT_EQ(h.find("Authorization"), std::string::npos);
}

// A body ends with 0 when it is complete: by its length, by the close of a reply that has no
// length, or by the final zero-size chunk. It ends with -1 when the connection closes early, and
// the bytes already received are still delivered. In the last row the chunk size "b" is hex for
// 11, but only the 5 bytes of "hello" arrive.
TEST(inet_request, body_endings) {
    struct row {
        const char* name;
        std::string answer;
        std::string body;
        long end;
    };
    const row rows[] = {
        {"complete", reply(200, "", "hello world"), "hello world", 0},
        {"no length, closed", reply(200, "", "streamed to close", false), "streamed to close", 0},
        {"short of its length",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100\r\n\r\nonly this", "only this", -1},
        {"error status keeps its body", reply(404, "", "<html>gone</html>"), "<html>gone</html>", 0},
        {"chunked, complete",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world", 0},
        {"chunked, cut off between chunks",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", "hello",
         -1},
        {"chunked, cut off inside a chunk",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\nb\r\nhello", "hello", -1},
    };
    for (const auto& r : rows) {
        // Each row gets a fresh server and session, so no connection is carried over from the row
        // before.
        inet_test::raw_server srv([&](const std::string&, int) { return r.answer; });
        inet::session s({});
        auto got = get(s, srv.url("/x"));
        EXPECT_TRUE(got.sent) << r.name;
        EXPECT_EQ(got.body, r.body) << r.name;
        EXPECT_EQ(got.end, r.end) << r.name;
    }
}

TEST(inet_request, large_body_arrives_whole_through_small_reads) {
    // 3 MiB + 17 bytes is 3072 full reads of 1024 plus one of 17. The byte pattern i * 7919 >> 3
    // varies along the body, so an offset error shows.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7919 >> 3);
    inet_test::raw_server srv([&](const std::string&, int) { return reply(200, "", body); });
    inet::session s({});
    auto got = get(s, srv.url("/big"));
    EXPECT_EQ(got.end, 0);
    // EXPECT_TRUE on == keeps gtest from printing two 3 MiB strings when they differ.
    EXPECT_TRUE(got.body == body);
}

TEST(inet_request, follows_redirects_up_to_a_limit) {
    // /moved sends the client to /final, which falls through to the 200 answer. /loop sends it
    // back to itself forever.
    inet_test::raw_server srv([&](const std::string& head, int) {
        if (head.starts_with("GET /moved")) return reply(302, "Location: /final\r\n", "");
        if (head.starts_with("GET /loop")) return reply(302, "Location: /loop\r\n", "");
        return reply(200, "", "arrived");
    });
    inet::session s({});
    auto moved = get(s, srv.url("/moved"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, "arrived");
    EXPECT_EQ(moved.end, 0);

    auto loop = get(s, srv.url("/loop"));
    // The loop ends with a status other than 200 and a body that fails with -1.
    EXPECT_NE(loop.status, 200);
    EXPECT_EQ(loop.end, -1);
    // Two heads are for /moved and /final; the rest allows the loop at most six requests before
    // the client gives up.
    EXPECT_LE(srv.heads().size(), 2u + 6u);
}

TEST(inet_request, credentials_are_sent_after_they_are_set_and_not_to_a_redirect_target) {
    // Any request without Basic credentials gets a 401 with a challenge, and any request with them
    // gets 200.
    inet_test::raw_server srv([&](const std::string& head, int) {
        if (head.find("Authorization: Basic ") == std::string::npos)
            return reply(401, "WWW-Authenticate: Basic realm=\"x\"\r\n", "denied");
        return reply(200, "", "welcome");
    });
    inet::session s({});
    inet::connection conn(s, "http", "127.0.0.1", srv.port(), "user", "secret");
    inet::request req(conn, "/private");
    // The connection holds user and secret, but the request has no credentials yet, so the first
    // send is refused.
    ASSERT_TRUE(req.send());
    EXPECT_EQ(req.status(), 401);
    long end = 0;
    // A chunk size of 511 also checks reads that do not fall on round sizes.
    EXPECT_EQ(read_all(req, 511, end), "denied");
    req.set_server_credentials(conn.user(), conn.password());
    // The same request object is sent again, now with credentials, and this time it gets the 200
    // answer.
    ASSERT_TRUE(req.send());
    EXPECT_EQ(req.status(), 200);
    EXPECT_EQ(read_all(req, 1024, end), "welcome");

    // A redirect to another host name must not carry the credentials along.
    inet_test::raw_server target([&](const std::string&, int) { return reply(200, "", "other"); });
    inet_test::raw_server origin([&](const std::string&, int) {
        // localhost reaches the same loopback address but under another host name, which is what
        // keeps the credentials from going along.
        return reply(302, "Location: http://localhost:" + std::to_string(target.port()) + "/x\r\n", "");
    });
    inet::connection conn2(s, "http", "127.0.0.1", origin.port(), "user", "secret");
    inet::request req2(conn2, "/start");
    req2.set_server_credentials("user", "secret");
    ASSERT_TRUE(req2.send());
    EXPECT_EQ(read_all(req2, 1024, end), "other");
    ASSERT_EQ(origin.heads().size(), 1u);
    EXPECT_NE(origin.heads()[0].find("Authorization: Basic "), std::string::npos);
    ASSERT_EQ(target.heads().size(), 1u);
    EXPECT_EQ(target.heads()[0].find("Authorization"), std::string::npos);
}

TEST(inet_request, session_proxy_credentials_go_out_only_when_both_are_set) {
    struct row {
        const char* user;
        const char* password;
        bool sent;
    };
    // Credentials only go out when both user and password are non-empty; each of the three rows
    // with an empty part expects no header.
    const row rows[] = {{"p", "q", true}, {"p", "", false}, {"", "q", false}, {"", "", false}};
    for (const auto& r : rows) {
        inet_test::raw_server proxy([&](const std::string&, int) { return reply(200, "", "via proxy"); });
        inet::proxy_settings settings;
        settings.enabled = true;
        settings.server = "127.0.0.1:" + std::to_string(proxy.port());
        // A fresh proxy and session for each row, so heads() counts only this row's request.
        inet::session s(settings);
        s.set_proxy_credentials(r.user, r.password);
        // The proxy answers for any host; this one is never reached directly.
        auto got = get(s, "http://origin.invalid:8080/page");
        EXPECT_EQ(got.body, "via proxy") << r.user << "/" << r.password;
        ASSERT_EQ(proxy.heads().size(), 1u);
        const std::string head = proxy.heads()[0];
        EXPECT_EQ(head.find("Proxy-Authorization: Basic ") != std::string::npos, r.sent)
            << r.user << "/" << r.password << "\n"
            << head;
    }
}

TEST(inet_request, refused_connection_gives_no_reply) {
    // The server is destroyed at the end of the block, so the port was listening a moment ago and
    // now no longer is.
    int port;
    {
        inet_test::raw_server gone([](const std::string&, int) { return std::string(); });
        port = gone.port();
    }
    inet::session s({});
    inet::connection conn(s, "http", "127.0.0.1", port, "", "");
    inet::request req(conn, "/");
    // A failed send leaves status 0 and a non-zero error with text, and a later read returns -1 at
    // once.
    EXPECT_FALSE(req.send());
    EXPECT_EQ(req.status(), 0);
    EXPECT_NE(req.error_code(), 0);
    EXPECT_FALSE(req.error_text().empty());
    char buf[16];
    EXPECT_EQ(req.read(buf, sizeof buf), -1);
}

}  // namespace

namespace {

// check_connection must reach a listening port and fail on a closed one or on a URL that does not
// crack.
TEST(inet_probe, check_connection_reaches_a_listening_port_only) {
    int closed_port;
    {
        inet_test::raw_server gone([](const std::string&, int) { return std::string(); });
        closed_port = gone.port();
    }
    inet_test::raw_server srv([](const std::string&, int) { return reply(200, "", "ok"); });
    EXPECT_TRUE(inet::check_connection(srv.url("/")));
    EXPECT_FALSE(inet::check_connection("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    EXPECT_FALSE(inet::check_connection("not a url"));
}

}  // namespace

namespace {

TEST(inet_request, a_silent_or_trickling_server_is_given_up_by_the_low_speed_rule) {
    inet_test::slow_server::options opts;
    opts.byte_pause = std::chrono::milliseconds(100);  // 10 bytes a second
    inet_test::slow_server srv(
        [](const std::string& path) {
            return path == "/silent"    ? inet_test::pace::silent
                   : path == "/trickle" ? inet_test::pace::trickle
                                        : inet_test::pace::answer;
        },
        opts);
    inet::session s({});
    inet::connection conn(s, "http", "127.0.0.1", srv.port(), "", "");
    // A trickle of 10 bytes a second stays far below the 1024 of this rule in each second.
    const inet::low_speed_rule rule{1024, std::chrono::seconds(1)};

    inet::request silent(conn, "/silent");
    silent.set_low_speed(rule);
    // A server that never answers fails the send as too slow rather than as a timeout.
    EXPECT_FALSE(silent.send());
    EXPECT_TRUE(silent.too_slow());
    EXPECT_FALSE(silent.timed_out());

    inet::request trickle(conn, "/trickle");
    trickle.set_low_speed(rule);
    ASSERT_TRUE(trickle.send());
    EXPECT_EQ(trickle.status(), 200);
    long end = 0;
    // The headers arrive at once, so the send succeeds. The body stops well short of the 1000000
    // bytes announced, with end -1.
    std::string got = read_all(trickle, 1024, end);
    EXPECT_EQ(end, -1);
    EXPECT_LT(got.size(), 1000u);
    EXPECT_TRUE(trickle.too_slow());

    // A prompt answer meets the same rule and passes; a request that outlives its whole time limit is
    // timed out, not too slow.
    inet::request prompt(conn, "/ok");
    prompt.set_low_speed(rule);
    ASSERT_TRUE(prompt.send());
    EXPECT_EQ(read_all(prompt, 1024, end), "ok");
    EXPECT_EQ(end, 0);
    EXPECT_FALSE(prompt.too_slow());
    inet::request limited(conn, "/trickle");
    // An empty rule leaves only the 300 ms time limit to end the trickle, so the flag set is
    // timed_out.
    limited.set_low_speed({});
    limited.set_time_limit(std::chrono::milliseconds(300));
    ASSERT_TRUE(limited.send());
    read_all(limited, 1024, end);
    EXPECT_EQ(end, -1);
    EXPECT_TRUE(limited.timed_out());
    EXPECT_FALSE(limited.too_slow());
}

}  // namespace

namespace {

// The low-speed rule is empty and the time limit is long, so any early end of these requests must
// come from the stop check.
TEST(inet_request, a_stop_from_another_thread_ends_a_silent_send_and_a_trickling_read) {
    inet_test::slow_server srv(
        [](const std::string& path) {
            return path == "/silent" ? inet_test::pace::silent : inet_test::pace::trickle;
        },
        inet_test::slow_server::options{});
    // Without a listening socket, port() would be 0 and the requests below would meet a refused
    // connection rather than a stop.
    ASSERT_TRUE(srv.ok());
    inet::session s({});
    inet::connection conn(s, "http", "127.0.0.1", srv.port(), "", "");
    // Neither the low-speed rule nor the time limit ends these first: only the stop can.
    const auto no_rule = inet::low_speed_rule{};
    const auto long_limit = std::chrono::seconds(15);

    // The server's own thread says stop once the request is in, while nothing comes back.
    inet::request silent(conn, "/silent");
    silent.set_low_speed(no_rule);
    silent.set_time_limit(long_limit);
    // count reads the server's list under its mutex, so the check is true once the server has read
    // this request's head.
    silent.set_stop_check([&] { return srv.count("/silent") > 0; });
    EXPECT_FALSE(silent.send());
    EXPECT_TRUE(silent.aborted());
    EXPECT_FALSE(silent.timed_out());
    EXPECT_FALSE(silent.too_slow());

    std::atomic<bool> stop{false};
    inet::request trickle(conn, "/trickle");
    trickle.set_low_speed(no_rule);
    trickle.set_time_limit(long_limit);
    trickle.set_stop_check([&] { return stop.load(); });
    ASSERT_TRUE(trickle.send());
    EXPECT_FALSE(trickle.aborted());
    char byte;
    // The first byte shows that the trickle is running before the stop is set.
    ASSERT_EQ(trickle.read(&byte, 1), 1);
    std::thread stopper([&] { stop = true; });
    // The join makes sure the flag is set before the next read, which then ends with -1 and
    // aborted set.
    stopper.join();
    long end = 0;
    const std::string rest = read_all(trickle, 1024, end);
    EXPECT_EQ(end, -1);
    // At one byte per 100 ms the rest stays far below 1000 bytes before the stop is seen.
    EXPECT_LT(rest.size(), 1000u);
    EXPECT_TRUE(trickle.aborted());
    EXPECT_FALSE(trickle.timed_out());
}

}  // namespace

namespace {

// Every pool, in the order of their enum values, which pool_name relies on.
const inet::slot_pool all_pools[] = {inet::slot_pool::download, inet::slot_pool::login, inet::slot_pool::feed,
                                     inet::slot_pool::picture};

std::string pool_name(inet::slot_pool pool) {
    // The names are indexed by the enum's value, so they must stay in the order of the enum.
    const char* const names[] = {"download", "login", "feed", "picture"};
    return names[static_cast<int>(pool)];
}

// Fetches "/ok" in the pool; done gets the request's place among those counted, once its answer is in whole.
void answer(inet::connection& conn, inet::slot_pool pool, std::atomic<int>& done, std::atomic<int>& count) {
    // done gets the counter's value after increment, which is this request's place among all those
    // that finished. It stays 0 if the send fails or the body is not "ok".
    inet::request req(conn, "/ok");
    req.set_slot_pool(pool);
    long end = 0;
    if (req.send() && read_all(req, 1024, end) == "ok") done = ++count;
}

// Holds a slot of the pool while the server trickles "/trickle", until stop says so.
// Holds a slot of the pool until stopped; `ended` runs once the body is read, while the slot is still held.
void hold_slot(inet::connection& conn, inet::slot_pool pool, const std::atomic<bool>& stop,
               const std::function<void()>& ended = {}) {
    inet::request req(conn, "/trickle");
    req.set_slot_pool(pool);
    // The empty rule keeps the trickle from being given up as too slow, so only the stop check
    // ends it.
    req.set_low_speed({});
    req.set_stop_check([&stop] { return stop.load(); });
    long end = 0;
    if (req.send()) read_all(req, 1024, end);
    // ended runs before req is destroyed, so the slot is still held while ended records its place.
    if (ended) ended();
}

inet_test::slow_server::options trickle_options() {
    // A 50 ms pause keeps each trickle going, and 5 minutes means it ends only on its stop. Each
    // round uses 5 trickles, 3 other-pool answers and 1 same-pool answer, 9 connections, so four
    // rounds make 36, within 64.
    inet_test::slow_server::options opts;
    opts.byte_pause = std::chrono::milliseconds(50);
    opts.longest = std::chrono::minutes(5);
    opts.max_connections = 64;
    return opts;
}

inet_test::pace trickle_at(const std::string& path) {
    // Every path but /trickle gets the body "ok" at once.
    return path == "/trickle" ? inet_test::pace::trickle : inet_test::pace::answer;
}

// Five requests of one slot pool hold its slots while the server trickles their bodies. A request of every
// other pool gets its answer while they trickle; one of the same pool waits until one of them has ended.
TEST(inet_request, each_slot_pool_has_the_servers_slots_of_its_own) {
    inet_test::slow_server srv(trickle_at, trickle_options());
    ASSERT_TRUE(srv.ok());
    inet::session s({});
    // Five is the default, so five trickles of one pool fill that pool's slots.
    ASSERT_EQ(s.max_connections_per_server(), 5);
    inet::connection conn(s, "http", "127.0.0.1", srv.port(), "", "");
    int rounds = 0;
    for (const inet::slot_pool pool : all_pools) {
        SCOPED_TRACE(pool_name(pool) + " requests trickle");
        std::atomic<bool> stop{false};
        std::atomic<int> finished{0};
        // The order in which each request finished, counted from 1; a trickle counts before it lets go of
        // its slot.
        std::atomic<int> trickled[5] = {}, others_done[4] = {}, same_done{0};
        std::vector<std::thread> trickles;
        for (int i = 0; i < 5; ++i)
            trickles.emplace_back([&, i] { hold_slot(conn, pool, stop, [&] { trickled[i] = ++finished; }); });
        // The server's count keeps growing across rounds, so round k waits for 5k + 5 trickle
        // requests in all.
        const int before = rounds++ * 5;
        test_support::guarded_call all_in([&] {
            while (srv.count("/trickle") < before + 5)
                std::this_thread::yield();
        });
        EXPECT_TRUE(all_in.returned_within());
        {
            test_support::guarded_call other_pools([&] {
                for (const inet::slot_pool other : all_pools)
                    if (other != pool) answer(conn, other, others_done[static_cast<int>(other)], finished);
            });
            // This request must wait for a slot of its own pool, so it runs on a thread of its own
            // that does not block the test.
            std::thread same_pool([&] { answer(conn, pool, same_done, finished); });
            EXPECT_TRUE(other_pools.returned_within()) << "another pool's request waited for a trickle";
            stop = true;  // ends the trickles, and with them the wait of a request that never got a slot
            same_pool.join();
        }
        for (auto& t : trickles)
            t.join();
        // finished + 1 is above any counted place, so the min gives the first place that a trickle
        // recorded.
        int first_trickle_end = finished + 1;
        for (const auto& t : trickled)
            first_trickle_end = std::min(first_trickle_end, t.load());
        for (const inet::slot_pool other : all_pools) {
            if (other == pool) continue;
            const int done = others_done[static_cast<int>(other)];
            EXPECT_GT(done, 0) << pool_name(other) << " got no answer";
            EXPECT_LT(done, first_trickle_end) << pool_name(other) << " waited for a trickle to end";
        }
        // A trickle counts its place before it lets go of its slot, so the same pool's request,
        // which gets that slot, must finish after it.
        EXPECT_GT(same_done, first_trickle_end) << "the same pool's request did not wait for a slot";
    }
}

// True once the thread sleeps in the kernel, as a request waiting for a slot does.
bool asleep(pid_t thread) {
    // The state letter comes two characters after the last ')' of the stat line. The command name
    // in parentheses may itself hold ')', which is why rfind is used. 'S' is an interruptible
    // sleep.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

bool wait_asleep(const std::atomic<pid_t>& thread) {
    const auto end = std::chrono::steady_clock::now() + test_support::hang_limit;
    // 0 means the thread has not yet stored its id. The loop gives up with false after the hang
    // limit.
    while (thread == 0 || !asleep(thread)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Every pool's waiters sleep on one signal. With one slot a pool, three pictures fall asleep waiting for
// theirs before a feed does; when the feed's slot comes free, the feed goes on while the pictures' slot is
// still taken.
TEST(inet_request, a_freed_slot_wakes_its_own_pools_waiter_among_those_of_another) {
    inet_test::slow_server srv(trickle_at, trickle_options());
    ASSERT_TRUE(srv.ok());
    inet::session s({});
    // With one slot per pool, each of the two held slots blocks its whole pool.
    s.set_max_connections_per_server(1);
    inet::connection conn(s, "http", "127.0.0.1", srv.port(), "", "");
    std::atomic<bool> stop_pictures{false}, stop_feeds{false};
    std::thread picture_slot([&] { hold_slot(conn, inet::slot_pool::picture, stop_pictures); });
    std::thread feed_slot([&] { hold_slot(conn, inet::slot_pool::feed, stop_feeds); });
    {
        // Both holders must have reached the server before the waiters start, or a waiter could
        // take a slot first.
        test_support::guarded_call both_in([&] {
            while (srv.count("/trickle") < 2)
                std::this_thread::yield();
        });
        EXPECT_TRUE(both_in.returned_within());
    }
    std::atomic<int> finished{0}, pictures_done[3] = {}, feed_done{0};
    std::atomic<pid_t> picture_waiters[3] = {}, feed_waiter{0};
    std::vector<std::thread> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.emplace_back([&, i] {
            picture_waiters[i] = ::gettid();
            answer(conn, inet::slot_pool::picture, pictures_done[i], finished);
        });
        // Each picture is asleep before the next one starts, so all three sleep before the feed
        // does.
        EXPECT_TRUE(wait_asleep(picture_waiters[i]));
    }
    bool feed_answered = false;
    {
        test_support::guarded_call feed([&] {
            feed_waiter = ::gettid();
            answer(conn, inet::slot_pool::feed, feed_done, finished);
        });
        // The feed's slot is freed only after the feed is asleep, so it has to be woken while
        // three pictures sleep as well.
        EXPECT_TRUE(wait_asleep(feed_waiter));
        stop_feeds = true;
        feed_slot.join();
        // The pictures' slot is still held here, so only a wakeup that reaches the feed lets it
        // return in time.
        feed_answered = feed.returned_within();
        stop_pictures = true;  // the rest goes on either way
        picture_slot.join();
    }
    for (auto& p : pictures)
        p.join();
    EXPECT_TRUE(feed_answered) << "the feed slept on while its pool's slot was free";
    // 1 means the feed finished first of all counted answers, before any picture, whose slot was
    // freed only later.
    EXPECT_EQ(feed_done, 1) << "the feed waited for the pictures' slot";
    for (const auto& done : pictures_done)
        EXPECT_GT(done, 0);
}

}  // namespace
