/*
 * Tests sample::server on its own, over loopback, with httplib or a raw socket. Each test gets a
 * new resource_set holding two bz2 packages, one tile and one image, and a server built on it and
 * started in SetUp. The tests cover readiness, the log-in reply, the request record, conditional
 * GET and refusals. They also cover credentials, loopback binding, and the fault switches that
 * make the server misbehave for resources whose name matches, for a set count of requests or until
 * cleared.
 */
#include "sample_server/sample_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

class sample_server_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Times are 100 seconds apart, so each Last-Modified is distinct and the If-Modified-Since
        // cases below can fall on either side of one.
        resources_.put("package", "links.xml.bz2", sample::bz2_compress("<links/>"), 1700000000);
        resources_.put("package", "storms.xml.bz2", sample::bz2_compress("<storms/>"), 1700000100);
        resources_.put("mv_500m", "mv1_000_00.jpg", "JPEGDATA", 1700000200);
        resources_.put_image("legend.png", "PNGDATA", 1700000300);
        // The server starts only after its resources are in place.
        server_.start();
    }
    // A new client per call; the result is empty when no reply came.
    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", server_.port());
        return client.Get(path.c_str(), headers);
    }
    // The default sid 5150 and uid 77 are the session the log-in test expects the server to
    // report; any other sid is refused with 403.
    std::string chain(const std::string& type, const std::string& resid, const std::string& sid = "5150") {
        return "/data_chain.php?resid=" + resid + "&sid=" + sid + "&type=" + type + "&uid=77";
    }

    // Declared before server_, so it is built first and outlives the server made from it.
    sample::resource_set resources_;
    sample::server server_{resources_};
};

TEST_F(sample_server_test, answers_503_with_retry_after_until_its_data_is_ready) {
    server_.set_ready(false);
    for (const std::string& path : {std::string("/nlogin.php?eid=1"), chain("mv_500m", "mv1_000_00.jpg"),
                                    std::string("/media/images/legend.png")}) {
        auto r = get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 503) << path;
        EXPECT_EQ(r->get_header_value("Retry-After"), "1") << path;
    }
    server_.set_ready(true);
    auto r = get(chain("mv_500m", "mv1_000_00.jpg"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "JPEGDATA");
}

TEST_F(sample_server_test, login_lists_packages_with_their_times) {
    auto r = get("/nlogin.php?eid=ABCDEF012345&email=a%40b&lang=eng&vers=2.11.0");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("<login sid=\"5150\" uid=\"77\">"), std::string::npos) << r->body;
    // The updated attribute is the package's time as an HTTP date, and links, put first, must be
    // listed before storms.
    auto links = r->body.find("<package id=\"links.xml.bz2\" updated=\"Tue, 14 Nov 2023 22:13:20 GMT\"/>");
    auto storms = r->body.find("<package id=\"storms.xml.bz2\"");
    EXPECT_NE(links, std::string::npos) << r->body;
    EXPECT_LT(links, storms);
    EXPECT_NE(r->body.find("<versionx vid=\"2.11.0\"/>"), std::string::npos);
    ASSERT_EQ(server_.count("nlogin.php"), 1);
    // Recorded parameters are URL-decoded: a%40b is stored as a@b.
    EXPECT_EQ(server_.requests()[0].params.at("email"), "a@b");
}

TEST_F(sample_server_test, taking_the_requests_hands_each_over_once_in_order) {
    ASSERT_TRUE(get(chain("package", "links.xml.bz2")));
    ASSERT_TRUE(get("/media/images/legend.png"));
    // Hands back everything recorded so far, in arrival order, and empties the record.
    auto first = server_.take_requests();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].script, "data_chain.php");
    // Image requests are recorded under the script name "image".
    EXPECT_EQ(first[1].script, "image");
    EXPECT_TRUE(server_.requests().empty());
    ASSERT_TRUE(get(chain("package", "storms.xml.bz2")));
    auto second = server_.take_requests();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].params.at("resid"), "storms.xml.bz2");
}

TEST_F(sample_server_test, resources_carry_last_modified_and_answer_304_when_not_newer) {
    auto r = get(chain("mv_500m", "mv1_000_00.jpg"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "JPEGDATA");
    EXPECT_EQ(r->get_header_value("Last-Modified"), sample::format_http_time(1700000200));
    struct row {
        std::time_t since;
        int status;
    };
    // A request not newer than the resource's time gets 304: the exact time and a later one do,
    // one second earlier gets the full 200.
    for (row c : {row{1700000200, 304}, row{1700000300, 304}, row{1700000199, 200}}) {
        auto again = get(chain("mv_500m", "mv1_000_00.jpg"),
                         {{"If-Modified-Since", sample::format_http_time(c.since)}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, c.status) << c.since;
    }
    auto image = get("/media/images/legend.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body, "PNGDATA");
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
}

TEST_F(sample_server_test, refuses_unknown_resources_and_foreign_sessions) {
    // An unknown id, a session other than 5150, a package id asked for under a tile type, and an
    // absent image are each refused.
    EXPECT_EQ(get(chain("package", "nothing.xml.bz2"))->status, 404);
    EXPECT_EQ(get(chain("package", "links.xml.bz2", "999"))->status, 403);
    EXPECT_EQ(get(chain("mv_500m", "links.xml.bz2"))->status, 404);
    EXPECT_EQ(get("/media/images/absent.png")->status, 404);
}

TEST_F(sample_server_test, fault_switches) {
    struct row {
        sample::fault kind;
        int status;
        bool body_ok;  // the body arrives intact
    };
    // body_ok holds only where the fault changes how the body is sent, not what it holds: without
    // Content-Length, or slowly.
    const row rows[] = {
        {sample::fault::not_found, 404, false},           {sample::fault::unauthorized, 401, false},
        {sample::fault::proxy_auth_required, 407, false}, {sample::fault::html_instead_of_image, 200, false},
        {sample::fault::no_content_length, 200, true},    {sample::fault::bad_bz2, 200, false},
        {sample::fault::truncated_bz2, 200, false},       {sample::fault::slow_body, 200, true},
    };
    // The stored bytes are the compressed form put in SetUp, which an intact body must match.
    std::string expected = resources_.find("package", "storms.xml.bz2")->body;
    for (const auto& r : rows) {
        // Cleared each round so only this row's fault is active.
        server_.clear_faults();
        server_.set_fault(r.kind, "storms");
        auto got = get(chain("package", "storms.xml.bz2"));
        ASSERT_TRUE(got) << static_cast<int>(r.kind);
        EXPECT_EQ(got->status, r.status) << static_cast<int>(r.kind);
        // The record keeps the status actually sent, fault included.
        EXPECT_EQ(server_.requests().back().status, r.status) << "recorded as sent";
        EXPECT_EQ(got->body == expected, r.body_ok) << static_cast<int>(r.kind);
        if (r.kind == sample::fault::no_content_length) {
            EXPECT_FALSE(got->has_header("Content-Length"));
        }
        // Resources the fault does not match are untouched.
        EXPECT_EQ(get(chain("mv_500m", "mv1_000_00.jpg"))->body, "JPEGDATA");
    }
    server_.clear_faults();
    // A truncated body may come back as a failed result instead of a short one, so either passes.
    server_.set_fault(sample::fault::truncated_body, "storms");
    auto cut = get(chain("package", "storms.xml.bz2"));
    EXPECT_FALSE(cut && cut->body == expected);
}

TEST_F(sample_server_test, a_counted_fault_meets_only_the_next_matching_requests) {
    server_.set_ready(false);
    EXPECT_EQ(get("/media/images/legend.png")->status, 503);
    server_.set_ready(true);
    // Rules for one name queue up: two 404s first, then one HTML reply, then normal service.
    server_.set_fault(sample::fault::not_found, "legend", 2);
    server_.set_fault(sample::fault::html_instead_of_image, "legend", 1);
    // A request for another name leaves both counts as they were.
    EXPECT_EQ(get(chain("mv_500m", "mv1_000_00.jpg"))->body, "JPEGDATA") << "another name uses nothing up";
    const int statuses[] = {404, 404};
    for (int status : statuses)
        EXPECT_EQ(get("/media/images/legend.png")->status, status) << "the 503 used nothing up";
    auto html = get("/media/images/legend.png");
    EXPECT_EQ(html->status, 200);
    EXPECT_NE(html->body, "PNGDATA") << "the next rule takes over once the first is used up";
    EXPECT_EQ(get("/media/images/legend.png")->body, "PNGDATA");
    EXPECT_EQ(get("/media/images/legend.png")->body, "PNGDATA");
}

TEST_F(sample_server_test, a_stalled_body_holds_its_last_kilobyte_until_released) {
    // With the last 1024 bytes held back, 3976 of these 5000 arrive before the release.
    const std::string expected(5000, 'b');
    resources_.put("package", "big.bin", expected, 1700000100);
    server_.set_fault(sample::fault::stalled_body, "big.bin");
    // Atomic because the reader thread writes it while this thread polls; body is read only after
    // join.
    std::atomic<std::size_t> received{0};
    std::string body;
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", server_.port());
        client.Get(chain("package", "big.bin"), [&](const char* data, std::size_t n) {
            body.append(data, n);
            received = body.size();
            return true;
        });
    });
    // Polls for up to 30 seconds; the exact count afterwards shows the server stopped at 3976
    // bytes and sent no more.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < expected.size() - 1024 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
    EXPECT_EQ(received, expected.size() - 1024);
    // Lets the held kilobyte through, so the reader ends with the whole body.
    server_.release_stalled();
    reader.join();
    EXPECT_EQ(body, expected);
}

TEST_F(sample_server_test, a_chunked_body_cut_off_midway_has_no_closing_chunk) {
    const std::string body(5000, 'b');
    resources_.put("package", "cut.xml", body, 1700000000);
    server_.set_fault(sample::fault::truncated_chunked, "cut");
    // A raw exchange: an HTTP client would only say that the body broke off.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 10-second receive timeout keeps recv from waiting forever if the server holds the
    // connection open.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string head = "GET " + chain("package", "cut.xml") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    std::string reply;
    char buf[4096];
    // Reads until the server closes the connection or recv times out.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const auto split = reply.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos) << reply;
    const std::string headers = reply.substr(0, split);
    EXPECT_NE(headers.find("Transfer-Encoding: chunked"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Content-Length"), std::string::npos) << headers;
    // Some of the body came, in chunks, and the connection closed without the zero-length last chunk.
    std::string payload;
    std::size_t at = split + 4;
    bool closed_properly = false;
    // Each chunk is a hex size line, that many bytes and a CRLF, so the next size starts at eol +
    // 2 + size + 2: "400" then 1024 bytes moves at on by 1031. A size of 0 is the closing chunk.
    while (at < reply.size()) {
        const auto eol = reply.find("\r\n", at);
        // A size line with no CRLF after it ends the walk.
        if (eol == std::string::npos) break;
        const std::size_t size = std::stoul(reply.substr(at, eol - at), nullptr, 16);
        if (size == 0) {
            closed_properly = true;
            break;
        }
        payload += reply.substr(eol + 2, size);
        at = eol + 2 + size + 2;
    }
    EXPECT_FALSE(closed_properly);
    EXPECT_FALSE(payload.empty());
    EXPECT_LT(payload.size(), body.size());
    // What did arrive is an exact prefix of the stored body.
    EXPECT_EQ(payload, body.substr(0, payload.size()));
}

TEST_F(sample_server_test, credentials_and_malformed_sessions) {
    // With credentials required, a bare log-in gets 401 and a basic-auth one with the same pair
    // gets 200.
    server_.require_credentials("ann", "pw");
    EXPECT_EQ(get("/nlogin.php")->status, 401);
    httplib::Client client("127.0.0.1", server_.port());
    client.set_basic_auth("ann", "pw");
    EXPECT_EQ(client.Get("/nlogin.php")->status, 200);
    // An empty name and password lift the requirement, as the plain log-in below shows.
    server_.require_credentials("", "");

    // Replaces the sid and uid the log-in reports.
    resources_.set_session("12ab", "x");
    // An empty latest version leaves versionx out of the log-in reply.
    resources_.set_latest_version("");
    auto r = get("/nlogin.php");
    EXPECT_NE(r->body.find("sid=\"12ab\" uid=\"x\""), std::string::npos);
    EXPECT_EQ(r->body.find("versionx"), std::string::npos);
}

TEST_F(sample_server_test, listens_on_loopback_only) {
    EXPECT_EQ(server_.base_url(), "http://127.0.0.1:" + std::to_string(server_.port()) + "/");
    EXPECT_EQ(server_.image_prefix(), server_.base_url() + "media/images/");
    // Another loopback address must not reach the server; the one-second connect timeout keeps the
    // failure quick.
    httplib::Client other("127.0.0.2", server_.port());
    other.set_connection_timeout(1);
    EXPECT_FALSE(other.Get("/nlogin.php"));
}

}  // namespace
