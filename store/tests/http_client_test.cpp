/*
 * Tests the HTTP client: date parsing and formatting, URL helpers, the check that a body is a
 * picture, and requests run against a sample server and a slow test server. The http_client_test
 * fixture stores a plain package, a bz2 package and a picture on the sample server. Its chain
 * turns a resource id into a URL, and its get runs one http_request and returns the listener's
 * state, the body and the modification time. Several tests change process-wide settings (proxy,
 * credentials, connection limit, the session itself) and set them back at the end, so later tests
 * see the defaults they assert.
 */
#include "store/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "foundation/julian.h"
#include "platform/os/registry.h"
#include "platform/tests/guarded_call.h"
#include "platform/tests/inet_slow_server.h"
#include "platform/tests/temp_tree.h"
#include "sample_server/data/encode.h"
#include "store/earth_data.h"
#include "store/package_update.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"
#include "store/tests/slow_fixture.h"

namespace {

// The three date forms HTTP allows must each give the same Julian day. Two-digit years fall on
// either side of the century: 05 reads as 2005 and 90 as 1990. An unknown weekday or month, a
// missing time, empty text and a bare weekday all read as 0.
TEST(http_dates, the_three_forms_read_alike_and_the_rest_read_zero) {
    const double expected = julian_day(1994, 11, 6, 8, 49, 37);
    struct row {
        const char* text;
        double jd;
    };
    const row rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
        {"Sunday, 06-Nov-94 08:49:37 GMT", expected},
        {"Sun Nov  6 08:49:37 1994", expected},
        {"Monday, 01-Jan-05 00:00:00 GMT", julian_day(2005, 1, 1, 0, 0, 0)},
        {"Monday, 01-Jan-90 00:00:00 GMT", julian_day(1990, 1, 1, 0, 0, 0)},
        {"Foo, 01 Jan 2000", 0},
        {"Sunday 06-Nov-94", 0},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", 0},
        {"", 0},
        {"Sun", 0},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(parse_http_date(r.text), r.jd) << r.text;
    // The flag only chooses whether the GMT suffix is appended; the rest of the text is the same.
    EXPECT_EQ(format_http_date(expected, true), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(format_http_date(expected, false), "Sun, 06 Nov 1994 08:49:37");
}

TEST(http_urls, file_names_redaction_and_header_order) {
    // The file name is everything after the last slash, query string included. A resource named in
    // the query therefore does not become the name, and a .bz2 earlier in the path is ignored.
    // Text with no slash gives an empty name.
    EXPECT_EQ(url_file_name("http://h/data_chain.php?resid=links.xml.bz2&sid=1"),
              "data_chain.php?resid=links.xml.bz2&sid=1");
    EXPECT_EQ(url_file_name("http://h/a.bz2/b"), "b");
    EXPECT_EQ(url_file_name("no-slash"), "");
    // Only the values of email and sid become ***; the other parameters and their order are kept.
    EXPECT_EQ(redact_url("http://h/nlogin.php?eid=AB&email=a%40b&lang=eng&vers=2"),
              "http://h/nlogin.php?eid=AB&email=***&lang=eng&vers=2");
    EXPECT_EQ(redact_url("http://h/data_chain.php?resid=x&sid=5150&type=package&uid=7"),
              "http://h/data_chain.php?resid=x&sid=***&type=package&uid=7");
    std::map<std::string, std::string> headers{{"User-Agent", "u"},
                                               {"Pragma", "no-cache"},
                                               {"Accept", "*/*"},
                                               {"If-Modified-Since", "d"},
                                               {"Connection", "close"}};
    // Lines come out in the map's key order, which is alphabetical here. The proxy line is added,
    // after all the others, only while proxy_enabled is set.
    proxy_enabled = false;
    EXPECT_EQ(header_lines(headers),
              (std::vector<std::string>{"Accept: */*", "Connection: close", "If-Modified-Since: d",
                                        "Pragma: no-cache", "User-Agent: u"}));
    proxy_enabled = true;
    EXPECT_EQ(header_lines(headers).back(), "Proxy-Connection: Keep-Alive");
    // Reset so later tests start without the proxy header.
    proxy_enabled = false;
}

TEST(http_body_check, knows_every_picture_kind_and_refuses_error_pages) {
    // A tar of picture frames must pass as a picture too. Its first frame starts with the same
    // bytes as the first single-picture case.
    const std::string frames = sample::write_tar({{"0.jpg", "\xFF\xD8\xFF\xE0 frame"}, {"1.jpg", "x"}});
    std::string bad_checksum = frames;
    // Flipping one bit of the first header byte changes the file name that the tar header checksum
    // covers, so the archive no longer passes.
    bad_checksum[0] ^= 1;
    std::string page = "<html>not an image</html>";
    // Padding the page to 1024 bytes shows that length alone does not make a body pass.
    page.resize(1024, ' ');
    // Each pair is a body and whether it must pass. The last three failing cases are 1024 zero
    // bytes, a tar whose checksum no longer matches, and a tar cut to 511 bytes, one short of a
    // 512-byte tar block.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\xFF\xD8\xFF\xE0rest", true},
        {"\x89PNG\r\n\x1A\nrest", true},
        {"GIF89a rest", true},
        {std::string("II*\0rest", 8), true},
        {std::string("MM\0*rest", 8), true},
        {frames, true},
        {"<html>not an image</html>", false},
        {page, false},
        {std::string(1024, '\0'), false},
        {bad_checksum, false},
        {frames.substr(0, 511), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(body_is_image(cases[i].first), cases[i].second) << "case " << i;
}

// Each test runs against the sample server that server_test provides. SetUp adds two packages
// holding the same XML, the .bz2 one wrapped by net_test::package, plus one picture. Their times
// are Unix seconds.
class http_client_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        resources_.put("package", "links.xml.bz2", net_test::package(xml_), 1700000000);
        resources_.put("package", "plain.xml", xml_, 1700000000);
        resources_.put_image("pic.jpg", "\xFF\xD8\xFF\xE0 picture bytes", 1700000500);
    }
    // Resolves a package resource id to the URL the client fetches; the id that comes back is
    // dropped.
    std::string chain(const std::string& resid) {
        std::string url, id;
        resolve_resource("package", resid, url, id);
        return url;
    }
    struct outcome {
        int state;
        std::string body;
        double mod_time;
    };
    // The since value is a Julian day sent as the If-Modified-Since time. The default 0 lies
    // before the start of Unix time, so no such header is sent.
    outcome get(const std::string& url, double since = 0) {
        std::stringstream body;
        http_request request(url, body);
        request.set_mod_time(since);
        progress_listener listener;
        request.perform(listener);
        return {listener.state(), body.str(), request.mod_time()};
    }
    // Sets the session id directly, as a successful log-in would. The redaction test shows this
    // same value hidden in URLs.
    void log_in() { session_id = 5150; }

    const std::string xml_ = "<link_list><link id=\"a\" value=\"b\"/></link_list>";
};

TEST_F(http_client_test, plain_and_bz2_bodies_with_their_times) {
    log_in();
    auto plain = get(chain("plain.xml"));
    EXPECT_EQ(plain.state, progress_listener::state_done);
    EXPECT_EQ(plain.body, xml_);
    // 2440587.5 is the Julian day at which Unix time starts, so 1700000000 s becomes 2440587.5 +
    // 19675.925926 = 2460263.425926.
    EXPECT_DOUBLE_EQ(plain.mod_time, 1700000000 / 86400.0 + 2440587.5);
    // The bz2 package must come back decoded to the same XML as the plain one.
    auto decoded = get(chain("links.xml.bz2"));
    EXPECT_EQ(decoded.state, progress_listener::state_done);
    EXPECT_EQ(decoded.body, xml_);
    // Pictures are fetched by path under the image prefix, not through chain.
    auto image = get(server_.image_prefix() + "pic.jpg");
    EXPECT_EQ(image.state, progress_listener::state_done);
    EXPECT_EQ(image.body, "\xFF\xD8\xFF\xE0 picture bytes");
}

// The first since value is exactly the start of Unix time and must send no header; the second, a
// fraction later, must send one.
TEST_F(http_client_test, if_modified_since_is_sent_only_after_1970_and_304_is_a_failure) {
    log_in();
    // The Julian day of the stored resource time, used below to make the server answer 304.
    const double t = 1700000000 / 86400.0 + 2440587.5;
    server_.clear_requests();
    get(chain("plain.xml"), 2440587.5);
    get(chain("plain.xml"), 2440587.500001);
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto has_ims = [](const sample::request_record& r) {
        for (auto& [k, v] : r.headers)
            if (k == "If-Modified-Since") return true;
        return false;
    };
    EXPECT_FALSE(has_ims(requests[0]));
    EXPECT_TRUE(has_ims(requests[1]));
    for (auto& [k, v] : requests[1].headers) {
        if (k == "User-Agent") {
            EXPECT_EQ(v, user_agent);
        }
        if (k == "Pragma") {
            EXPECT_EQ(v, "no-cache");
        }
    }

    // A 304 ends as a failure with no body, and the request keeps the since time it was given as
    // its modification time.
    auto not_modified = get(chain("plain.xml"), t);
    EXPECT_EQ(not_modified.state, progress_listener::state_failed);
    EXPECT_DOUBLE_EQ(not_modified.mod_time, t);
    EXPECT_EQ(not_modified.body, "");
}

// With one slot per server, a request cut off by its time limit must give its connection back.
// Otherwise the second request to the same server would wait out the whole 20 s trickle.
TEST_F(http_client_test, a_trickling_server_is_cut_off_at_the_time_limit_and_its_slot_freed) {
    log_in();
    const std::string big(200 * 1024, 'x');
    resources_.put("package", "slow.xml", big, 1700000000);
    server_.set_fault(sample::fault::slow_body, "slow.xml");
    server_.set_slow_pause_ms(100);  // the whole body would take 20 s
    internet_root()->set_max_connections_per_server(1);
    std::stringstream slow_body;
    progress_listener slow_listener;
    std::thread slow([&] {
        http_request request(chain("slow.xml"), slow_body);
        // 300 ms is far shorter than the trickle, so the time limit, not the end of the body,
        // stops this request.
        request.set_time_limit(std::chrono::milliseconds(300));
        request.perform(slow_listener);
    });
    // A second request to the same server waits for the only slot, which the cut-off request gives back.
    while (server_.count("data_chain.php", "slow.xml") == 0)
        std::this_thread::yield();
    // Sent only after the server has seen the slow request, so it really contends for the slot
    // that request holds.
    auto other = get(chain("plain.xml"));
    slow.join();
    EXPECT_EQ(slow_listener.state(), progress_listener::state_failed);
    // Only part of the 200 KiB arrived before the cut-off.
    EXPECT_LT(slow_body.str().size(), big.size());
    EXPECT_EQ(other.state, progress_listener::state_done);
    EXPECT_EQ(other.body, xml_);
    // Restores the five connections per server that later tests assert.
    internet_root()->set_max_connections_per_server(5);
}

// Waits, without a fixed pause, until the condition holds or the time has passed.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds longest) {
    // Yields instead of sleeping, so a condition that comes true is noticed at once. False means
    // the time ran out first.
    const auto end = std::chrono::steady_clock::now() + longest;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Here the low-speed rule, not a time limit, frees the slots. At 10 bytes a second each trickle
// stays under 1024 bytes a second for longer than 1 s, so each is ended and logged as too slow,
// which lets the sixth request through.
TEST_F(http_client_test, five_trickling_downloads_give_up_their_slots_and_a_sixth_request_is_served) {
    net_test::log_capture log(dir_ + "/log.txt");
    net_test::short_low_speed rule({1024, std::chrono::seconds(1)});
    inet_test::slow_server::options opts;
    opts.byte_pause = std::chrono::milliseconds(100);  // 10 bytes a second, for at most 20 s
    // The handler paces /trickle and answers every other path at once.
    inet_test::slow_server srv(
        [](const std::string& path) {
            return path == "/trickle" ? inet_test::pace::trickle : inet_test::pace::answer;
        },
        opts);
    ASSERT_EQ(internet_root()->max_connections_per_server(), 5);
    // One body and one listener per thread; each thread touches only its own index.
    std::stringstream bodies[5];
    progress_listener listeners[5];
    std::vector<std::thread> downloads;
    for (int i = 0; i < 5; ++i)
        downloads.emplace_back([&, i] {
            http_request request(srv.url("/trickle"), bodies[i]);
            request.perform(listeners[i]);
        });
    // All five slots of the server are taken; the sixth request waits for one.
    ASSERT_TRUE(wait_until([&] { return srv.count("/trickle") == 5; }, std::chrono::seconds(30)));
    // The sixth waits until a trickle is cut off and gives back its slot.
    auto sixth = get(srv.url("/sixth"));
    for (auto& d : downloads)
        d.join();
    EXPECT_EQ(sixth.state, progress_listener::state_done);
    EXPECT_EQ(sixth.body, "ok");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(listeners[i].state(), progress_listener::state_failed) << i;
        // Even the full 20 s gives only 200 bytes at 10 a second, so fewer shows the trickle was
        // ended early.
        EXPECT_LT(bodies[i].str().size(), 200u) << i;
    }
    // One too-slow line per trickle shows that the low-speed rule ended all five.
    EXPECT_EQ(log.count(net_test::too_slow_line), 5);
}

// Names the trickled resources bulk0 to bulk4, with .xml for packages and .jpg for pictures.
std::string bulk(int i) {
    return "bulk" + std::to_string(i);
}

// Runs one request of the kind as the program makes it: of the resource the test trickles when a bulk
// number is given, of a small one otherwise. True when it ended done.
bool fetch_as(request_kind kind, int bulk_number, const std::string& image_prefix,
              progress_listener& listener) {
    // A negative number, such as the -1 passed below, selects the small resource.
    const bool trickled = bulk_number >= 0;
    switch (kind) {
        case request_kind::login:
            // A log-in has no trickled form and never touches the listener, so its own result is
            // returned.
            return server_login();
        case request_kind::download: {
            std::string url, id;
            resolve_resource("package", trickled ? bulk(bulk_number) + ".xml" : "plain.xml", url, id);
            // The reader accepts any stream, so only the transfer decides the outcome.
            package_fetch_job(
                url, id, [](std::istream&) { return true; }, nullptr)
                .run(listener);
            break;
        }
        case request_kind::feed:
            // The trickled feed gets no import function. The small one imports the countries that
            // the test checks at its end.
            if (trickled)
                package_update_job(bulk(bulk_number) + ".xml", nullptr, nullptr, true).run(listener);
            else
                package_update_job("countries.xml.bz2", import_countries, nullptr, true).run(listener);
            break;
        case request_kind::picture:
            image_fetch_job(image_prefix + (trickled ? bulk(bulk_number) + ".jpg" : "pic.jpg"), 0)
                .run(listener);
            break;
    }
    // Every branch except the log-in reports only through the listener's state.
    return listener.state() == progress_listener::state_done;
}

// Five requests of one kind trickle from the server at 20 kB/s, which the low-speed rule never cuts, each
// holding a connection to it for minutes. A log-in and a request of every other kind are each answered
// while they trickle.
TEST_F(http_client_test, no_kind_of_request_waits_behind_five_of_another_kind_that_trickle) {
    const std::time_t t = 1700000000;
    for (int i = 0; i < 5; ++i) {
        // 4 << 20 is 4 MiB; at 20 kB/s that is about 205 s per trickle, far longer than a round.
        resources_.put("package", bulk(i) + ".xml", std::string(4 << 20, 'x'), t);
        resources_.put_image(bulk(i) + ".jpg", "\xFF\xD8\xFF\xE0" + std::string(4 << 20, 'x'), t);
    }
    // The small feed package; the check after the loop reads its country back from the database.
    resources_.put("package", "countries.xml.bz2",
                   net_test::package("<countries><country id=\"fr\" short_name=\"France\" "
                                     "long_name=\"French Republic\"/></countries>"),
                   t);
    ASSERT_TRUE(server_login());
    // Set by the bulk name, so the bulk resources trickle while the small ones and the log-in do
    // not.
    server_.set_fault(sample::fault::slow_body, "bulk");
    server_.set_slow_pause_ms(50);  // 1 kB a pause: 20 kB/s, for minutes on end
    ASSERT_EQ(internet_root()->max_connections_per_server(), 5);
    const request_kind kinds[] = {request_kind::download, request_kind::login, request_kind::feed,
                                  request_kind::picture};
    const char* const kind_names[] = {"download", "log-in", "feed", "picture"};
    // Counts bulk requests seen so far across all rounds, since the server's records are not
    // cleared between rounds.
    auto bulk_requests = [this] {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            n += server_.count("data_chain.php", bulk(i) + ".xml") + server_.count("image", bulk(i) + ".jpg");
        return n;
    };

    int rounds = 0;
    // The log-in never trickles. Each of the other three kinds trickles in its own round, while
    // the remaining three kinds, the log-in among them, are requested.
    for (const request_kind trickling : {request_kind::download, request_kind::feed, request_kind::picture}) {
        SCOPED_TRACE(std::string(kind_names[static_cast<int>(trickling)]) + "s trickle");
        // Each request's place in the order of completion, counted from 1; a trickle counts once its job
        // has ended.
        std::atomic<int> finished{0};
        // Zero until that trickle's job ends, then its place in the completion order.
        std::atomic<int> trickled[5] = {};
        progress_listener trickle_listeners[5];
        std::vector<std::thread> trickles;
        for (int i = 0; i < 5; ++i)
            trickles.emplace_back([&, i] {
                fetch_as(trickling, i, server_.image_prefix(), trickle_listeners[i]);
                trickled[i] = ++finished;
            });
        // Each round adds five bulk requests, so the rounds wait for 5, 10 and 15 in turn.
        const int before = rounds++ * 5;
        {
            // returned_within tells whether all five trickles reached the server within the
            // guarded call's time.
            test_support::guarded_call all_in([&] {
                while (bulk_requests() < before + 5)
                    std::this_thread::yield();
            });
            EXPECT_TRUE(all_in.returned_within());
        }
        // Indexed by request kind, in the same order as kind_names.
        int done[4] = {};
        bool ok[4] = {};
        // A package fetched in an earlier round would be answered "not modified".
        exec("delete from packages");
        {
            test_support::guarded_call answered([&] {
                for (const request_kind kind : kinds) {
                    if (kind == trickling) continue;
                    progress_listener listener;
                    // Small resources only, run one after another on this thread while all five
                    // trickles hold their connections.
                    ok[static_cast<int>(kind)] = fetch_as(kind, -1, server_.image_prefix(), listener);
                    // No trickle has ended yet, so if none of the three waited they take places 1
                    // to 3.
                    done[static_cast<int>(kind)] = ++finished;
                }
            });
            EXPECT_TRUE(answered.returned_within()) << "a request waited behind the trickling ones";
            // Cancelling the trickles ends the round either way.
            for (auto& l : trickle_listeners)
                l.set_status(progress_listener::state_cancelled);
        }
        // The jobs return once their listeners are cancelled, so the joins end.
        for (auto& trickle : trickles)
            trickle.join();
        for (const request_kind kind : kinds) {
            if (kind == trickling) continue;
            const int k = static_cast<int>(kind);
            EXPECT_TRUE(ok[k]) << kind_names[k];
            EXPECT_GT(done[k], 0) << kind_names[k];
            // A place above 3 would mean a trickle finished first, so this request had waited
            // behind it.
            EXPECT_LE(done[k], 3) << kind_names[k] << " ended after a trickling request";
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_GT(trickled[i], 3) << i;
            // Each trickle was still running when cancelled, so each ends cancelled rather than
            // done or failed.
            EXPECT_EQ(trickle_listeners[i].state(), progress_listener::state_cancelled) << i;
        }
    }
    // A feed request that did not trickle imported the small countries package.
    EXPECT_EQ(query("select short_name from countries where id='fr'"), (store_test::rows_t{{"France"}}));
}

// Each row sends one kind of request to a server that stays silent or stops mid-reply. The
// low-speed rule is shortened to 1024 bytes a second over 1 s, and each row expects a failure plus
// exactly one too-slow line in the log.
TEST_F(http_client_test, every_kind_of_request_gives_up_a_silent_or_stalled_server_by_the_low_speed_rule) {
    net_test::log_capture log(dir_ + "/log.txt");
    net_test::short_low_speed rule({1024, std::chrono::seconds(1)});
    inet_test::slow_server::options opts;
    inet_test::slow_server silent([](const std::string&) { return inet_test::pace::silent; }, opts);
    resources_.put("package", "countries.xml.bz2", net_test::package("<countries/>"), 1700000000);
    // The earth-data archive, filled with zeros; its reply stalls in the last row, so it never
    // completes here.
    resources_.put("package", "mirovanta_ndata.tar.bz2", net_test::package(std::string(1024, '\0')),
                   1700000000);
    auto package = [this] {
        std::string url, id;
        resolve_resource("package", "countries.xml.bz2", url, id);
        progress_listener listener;
        package_fetch_job(url, id, import_countries, nullptr).run(listener);
        // A request counts as successful when its listener was not stopped.
        return !listener.stopped();
    };
    auto image = [this] {
        progress_listener listener;
        image_fetch_job(server_.image_prefix() + "pic.jpg", 0).run(listener);
        return !listener.stopped();
    };
    auto archive = [] {
        progress_listener listener;
        package_download_job().run(listener);
        return !listener.stopped();
    };
    struct row {
        const char* what;
        const char*
            stalls;  // the sample server's resource that stalls; none: the log-in goes to a silent server
        std::function<bool()> request;
    };
    const row rows[] = {
        {"log-in to a silent server", nullptr, [] { return server_login(); }},
        {"log-in whose reply stalls", "nlogin", [] { return server_login(); }},
        {"package", "countries", package},
        {"image", "pic.jpg", image},
        {"earth-data archive", "mirovanta_ndata", archive},
    };
    for (const auto& r : rows) {
        // Points the links back at the sample server before each row, undoing the silent-server
        // link of an earlier row, so the log-in that follows succeeds.
        point_links_at_server(true);
        ASSERT_TRUE(server_login()) << r.what;
        if (r.stalls) {
            server_.set_fault(sample::fault::stalled_body, r.stalls);
        } else {
            // Points the dbprefix_2.10 link at the silent server and reloads the links, so the
            // next log-in goes there.
            exec("update links set value='" + silent.base_url() + "' where id='dbprefix_2.10'");
            reset_links();
            load_links();
        }
        // Counted before the request, so each row checks for exactly one new too-slow line.
        const int before = log.count(net_test::too_slow_line);
        EXPECT_FALSE(r.request()) << r.what;
        EXPECT_EQ(log.count(net_test::too_slow_line), before + 1) << r.what;
        // Lets stalled replies finish and removes the fault, so the next row starts with no fault
        // in force.
        server_.release_stalled();
        server_.clear_faults();
    }
}

// The silent server takes the request and never replies, so the request cannot end by itself
// before its 15 s limit.
TEST_F(http_client_test, a_cancel_from_another_thread_ends_a_request_to_a_silent_server) {
    net_test::log_capture log(dir_ + "/log.txt");
    inet_test::slow_server silent(inet_test::pace::silent);
    ASSERT_TRUE(silent.ok());
    // Neither the low-speed rule nor the time limit ends it first: only the cancel can.
    net_test::short_low_speed rule({});
    std::stringstream body;
    http_request request(silent.url("/nothing"), body);
    request.set_time_limit(std::chrono::seconds(15));
    progress_listener listener;
    std::thread canceller([&] {
        // Cancels only once the server has the request, so the cancel ends a transfer already
        // under way.
        wait_until([&] { return silent.requests() > 0; }, std::chrono::seconds(30));
        listener.set_status(progress_listener::state_cancelled);
    });
    request.perform(listener);
    canceller.join();
    EXPECT_EQ(listener.state(), progress_listener::state_cancelled);
    EXPECT_EQ(silent.requests(), 1);
    EXPECT_TRUE(body.str().empty());
    // Had the cancel gone unnoticed, the request would have run to 15 s and logged this line.
    EXPECT_EQ(log.count("request took longer than 15 s; ended"), 0) << "the request ran to its time limit";
}

// Each limit set must have positive bytes and time, and a new request starts with the package time
// limit.
TEST_F(http_client_test, every_request_kind_has_a_size_and_time_limit) {
    const request_limit kinds[] = {request_limits::login, request_limits::image, request_limits::package,
                                   request_limits::archive};
    for (const auto& k : kinds) {
        EXPECT_GT(k.bytes, 0);
        EXPECT_GT(k.time.count(), 0);
    }
    std::stringstream sink;
    http_request request("http://127.0.0.1/", sink);
    EXPECT_EQ(request.time_limit(), request_limits::package.time);
    // set_limits replaces both the size cap and the time limit.
    request.set_limits(request_limits::image);
    EXPECT_EQ(request.size_cap(), request_limits::image.bytes);
    EXPECT_EQ(request.time_limit(), request_limits::image.time);
    // Whatever it fetches, a request starts with the low-speed rule in force, and its limits leave it be.
    EXPECT_EQ(request.low_speed().bytes_per_second, inet::default_low_speed.bytes_per_second);
    EXPECT_EQ(request.low_speed().time, inet::default_low_speed.time);
    // The rule in force when a request is created sets its low-speed values; this request is
    // created after the rule was shortened.
    net_test::short_low_speed rule({2048, std::chrono::seconds(2)});
    http_request later("http://127.0.0.1/", sink);
    later.set_limits(request_limits::archive);
    EXPECT_EQ(later.low_speed().bytes_per_second, 2048);
    EXPECT_EQ(later.low_speed().time, std::chrono::seconds(2));
}

// Empty, non-HTTP and malformed URLs fail before any connection is made. The modification time
// stays 0 and the server records nothing.
TEST_F(http_client_test, refused_urls_fail_without_a_request) {
    for (const char* url : {"", "ftp://127.0.0.1/x", "not a url"}) {
        auto r = get(url);
        EXPECT_EQ(r.state, progress_listener::state_failed) << url;
        EXPECT_EQ(r.mod_time, 0) << url;
    }
    EXPECT_TRUE(server_.requests().empty());
    // https is spoken with certificate checks: a plain-HTTP port cannot pass them.
    auto tls = get("https://127.0.0.1:" + std::to_string(server_.port()) + "/nlogin.php");
    EXPECT_EQ(tls.state, progress_listener::state_failed);
    // With the session closed, even a valid URL to the running server fails.
    close_internet_handles();
    EXPECT_EQ(get(server_.base_url() + "nlogin.php").state, progress_listener::state_failed);
}

// Each row sets one fault on one resource. It expects either failure, or done with the right body,
// and no exception escaping.
TEST_F(http_client_test, faults_fail_cleanly) {
    log_in();
    struct row {
        sample::fault kind;
        const char* resid;
        int state;
    };
    // A missing Content-Length and a slow body still give the full XML. Not found, unauthorized,
    // bad bz2, and cut-short bodies, chunked replies or bz2 streams all fail.
    const row rows[] = {
        {sample::fault::not_found, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::unauthorized, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::truncated_body, "plain.xml", progress_listener::state_failed},
        {sample::fault::truncated_body, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::bad_bz2, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::truncated_bz2, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::truncated_chunked, "plain.xml", progress_listener::state_failed},
        {sample::fault::truncated_chunked, "links.xml.bz2", progress_listener::state_failed},
        {sample::fault::no_content_length, "links.xml.bz2", progress_listener::state_done},
        {sample::fault::no_content_length, "plain.xml", progress_listener::state_done},
        {sample::fault::slow_body, "plain.xml", progress_listener::state_done},
    };
    // 1 ms pauses keep the slow_body row short while it still trickles.
    server_.set_slow_pause_ms(1);
    for (const auto& r : rows) {
        // Cleared first, so each row's fault is the only one in force.
        server_.clear_faults();
        server_.set_fault(r.kind, r.resid);
        // Value-initialised, so a get that throws leaves state 0 rather than an indeterminate
        // value.
        outcome got{};
        EXPECT_NO_THROW(got = get(chain(r.resid))) << static_cast<int>(r.kind);
        EXPECT_EQ(got.state, r.state) << static_cast<int>(r.kind) << " " << r.resid;
        if (r.state == progress_listener::state_done) {
            EXPECT_EQ(got.body, xml_) << static_cast<int>(r.kind);
        }
    }
}

// A cap of 1000 bytes, far below the 200000-byte body, fails the request and keeps what was
// written within the cap.
TEST_F(http_client_test, size_cap_and_cancel_stop_the_body) {
    log_in();
    std::string big(200000, 'x');
    resources_.put("package", "big.xml", big, 1700000000);
    std::stringstream body;
    http_request capped(chain("big.xml"), body);
    capped.set_size_cap(1000);
    progress_listener listener;
    capped.perform(listener);
    EXPECT_EQ(listener.state(), progress_listener::state_failed);
    EXPECT_LE(body.str().size(), 1000u);

    // A listener cancelled from another thread while the body trickles in ends in state 4.
    server_.set_fault(sample::fault::slow_body, "big.xml");
    server_.set_slow_pause_ms(5);
    // Calls the base progress first, then cancels itself from inside the callback once 4096 bytes
    // are reported.
    struct cancelling : progress_listener {
        void progress(std::int64_t done, std::int64_t total) override {
            progress_listener::progress(done, total);
            if (done >= 4096) set_status(state_cancelled);
        }
    } cancel;
    std::stringstream partial;
    http_request slow(chain("big.xml"), partial);
    slow.perform(cancel);
    EXPECT_EQ(cancel.state(), progress_listener::state_cancelled);
    EXPECT_LT(partial.str().size(), big.size());
}

// The server requires the stored user and password. The client must retry once with them, retry a
// refusing server no more than max_credential_retries times, and send them to no other host.
TEST_F(http_client_test, server_credentials_retry_is_bounded_and_stays_with_the_server) {
    log_in();
    auth_username = "ann";
    auth_password = "pw";
    server_.require_credentials("ann", "pw");
    auto ok = get(chain("plain.xml"));
    EXPECT_EQ(ok.state, progress_listener::state_done);
    EXPECT_EQ(server_.count("data_chain.php"), 2);  // refused once, then with the credentials

    server_.clear_requests();
    server_.set_fault(sample::fault::unauthorized, "plain.xml");
    EXPECT_EQ(get(chain("plain.xml")).state, progress_listener::state_failed);
    // One first try, plus each of the max_credential_retries refused retries.
    EXPECT_EQ(server_.count("data_chain.php"), 1 + max_credential_retries);

    // The same server under another host name is not the server base: no credentials go there.
    server_.clear_faults();
    server_.clear_requests();
    // Same port, but localhost is not the host of the server base. No credentials go there, and
    // the server, still requiring them, refuses the request.
    auto other = get("http://localhost:" + std::to_string(server_.port()) + "/media/images/pic.jpg");
    EXPECT_EQ(other.state, progress_listener::state_failed);
    for (const auto& r : server_.requests()) {
        for (const auto& [k, v] : r.headers) {
            EXPECT_NE(k, "Authorization");
        }
    }
    // Cleared so later tests send no credentials.
    auth_username.clear();
    auth_password.clear();
}

// The sample server acts as its own proxy, and it records each proxied request as such.
TEST_F(http_client_test, proxy_is_used_and_its_refusals_are_bounded) {
    log_in();
    inet::proxy_settings proxy;
    proxy.enabled = true;
    proxy.server = "127.0.0.1:" + std::to_string(server_.port());
    // The session is rebuilt so the proxy settings take effect.
    close_internet_handles();
    open_internet_session_with(proxy);
    server_.clear_requests();
    auto via = get(chain("plain.xml"));
    EXPECT_EQ(via.state, progress_listener::state_done);
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].proxied);
    bool keep_alive = false;
    for (auto& [k, v] : seen[0].headers)
        keep_alive |= k == "Proxy-Connection" && v == "Keep-Alive";
    EXPECT_TRUE(keep_alive);

    // No stored proxy user: the dialog is asked once; it declines, so no repeat.
    int asked = 0;
    // Called when the proxy asks for credentials and none are stored; returning false gives up at
    // once.
    store_services_holder().for_tests().proxy_credentials_dialog = [&](std::string&, std::string&) {
        ++asked;
        return false;
    };
    server_.clear_requests();
    server_.set_fault(sample::fault::proxy_auth_required);
    EXPECT_EQ(get(chain("plain.xml")).state, progress_listener::state_failed);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server_.requests().size(), 1u);

    // A dialog that keeps giving credentials is asked no more than the retry bound allows.
    store_services_holder().for_tests().proxy_credentials_dialog = [&](std::string& user,
                                                                       std::string& password) {
        ++asked;
        user = "p";
        password = "q";
        return true;
    };
    server_.clear_requests();
    EXPECT_EQ(get(chain("plain.xml")).state, progress_listener::state_failed);
    // The dialog keeps supplying credentials and the proxy keeps refusing, so the client stops
    // after max_credential_retries retries.
    EXPECT_EQ(static_cast<int>(server_.requests().size()), 1 + max_credential_retries);
    // Set back to declining, and the proxy state reset below, so later tests start unproxied.
    store_services_holder().for_tests().proxy_credentials_dialog = [](std::string&, std::string&) {
        return false;
    };
    proxy_username.clear();
    proxy_password.clear();
    close_internet_handles();
    proxy_enabled = false;
}

// A stored proxy user and password are passed to the session, and sent, only when both are
// non-empty; either one alone is dropped.
TEST_F(http_client_test, stored_proxy_credentials_are_used_only_as_a_pair) {
    log_in();
    inet::proxy_settings proxy;
    proxy.enabled = true;
    proxy.server = "127.0.0.1:" + std::to_string(server_.port());
    struct row {
        const char* user;
        const char* password;
        bool used;
    };
    const row rows[] = {{"pu", "pp", true}, {"pu", "", false}, {"", "pp", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.user) + "/" + r.password);
        proxy_username = r.user;
        proxy_password = r.password;
        // Reopened for each row so the session is built with that row's stored pair.
        close_internet_handles();
        open_internet_session_with(proxy);
        ASSERT_TRUE(internet_root());
        const auto expected = r.used ? std::make_pair(std::string(r.user), std::string(r.password))
                                     : std::make_pair(std::string(), std::string());
        EXPECT_EQ(internet_root()->proxy_credentials(), expected);
        server_.clear_requests();
        EXPECT_EQ(get(chain("plain.xml")).state, progress_listener::state_done);
        auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 1u);
        bool authorised = false;
        for (const auto& [k, v] : seen[0].headers)
            authorised |= k == "Proxy-Authorization";
        EXPECT_EQ(authorised, r.used);
    }
    proxy_username.clear();
    proxy_password.clear();
    close_internet_handles();
    proxy_enabled = false;
}

// When opened, the session takes its proxy from the Internet Settings key. It proxies a request
// only when the key enables the proxy and the target host is not in the bypass list.
TEST_F(http_client_test, the_session_takes_the_proxy_from_the_internet_settings) {
    log_in();
    test_support::temp_tree config;
    test_support::scoped_env env;
    env.set("XDG_CONFIG_HOME", config.path());
    const std::string here = "127.0.0.1:" + std::to_string(server_.port());
    struct settings_case {
        const char* what;
        bool stored;  // false: no Internet Settings key at all
        std::uint32_t enable;
        std::string server;
        std::string bypass;
        bool proxied;
    };
    const settings_case cases[] = {
        {"on, no bypass list", true, 1, here, "", true},
        {"off: whatever server is named is not used", true, 0, "127.0.0.1:1", "", false},
        {"on, this host bypassed", true, 1, "127.0.0.1:1", "example.invalid;127.0.0.1", false},
        {"no key", false, 0, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each case so a key written by an earlier case does not carry over, which
        // the no-key case depends on.
        std::filesystem::remove_all(config.path("Corvane"));
        if (c.stored) {
            registry_key key(registry_root::current_user);
            ASSERT_TRUE(key.open("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                 registry_access::write));
            ASSERT_TRUE(key.write_dword("ProxyEnable", c.enable));
            ASSERT_TRUE(key.write_string("ProxyServer", c.server));
            ASSERT_TRUE(key.write_string("ProxyOverride", c.bypass));
        }
        // The program's own proxy values are cleared, so only the stored settings can enable the
        // proxy.
        proxy_enabled = false;
        proxy_server.clear();
        proxy_override.clear();
        close_internet_handles();
        open_internet_session();
        ASSERT_TRUE(internet_root());
        EXPECT_EQ(internet_root()->proxy().enabled, c.stored && c.enable != 0);
        server_.clear_requests();
        EXPECT_EQ(get(chain("plain.xml")).state, progress_listener::state_done);
        auto seen = server_.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].proxied, c.proxied);
        bool proxy_header = false;
        for (const auto& [k, v] : seen[0].headers)
            proxy_header |= k == "Proxy-Connection";
        // The Proxy-Connection header follows whether the proxy is enabled, even when the host is
        // bypassed and the request goes direct.
        EXPECT_EQ(proxy_header, c.stored && c.enable != 0);
    }
    close_internet_handles();
    proxy_enabled = false;
    proxy_server.clear();
    proxy_override.clear();
}

// Closing the session must drop every cached connection, so none keeps the old session alive. A
// new session must then build its connections on itself.
TEST_F(http_client_test, closing_the_session_drops_every_cached_connection) {
    sample::resource_set other_resources;
    sample::server other(other_resources);
    other.start();
    EXPECT_EQ(get(server_.base_url() + "nlogin.php").state, progress_listener::state_done);
    EXPECT_EQ(get(other.base_url() + "nlogin.php").state, progress_listener::state_done);
    // Each server's request leaves a cached connection, so there are at least two.
    EXPECT_GE(connection_cache_size(), 2u);
    std::weak_ptr<inet::session> closed = internet_root();
    close_internet_handles();
    EXPECT_EQ(connection_cache_size(), 0u);
    EXPECT_FALSE(internet_root());
    // Expired means nothing else held the closed session, cached connections included.
    EXPECT_TRUE(closed.expired());
    // No session is open here, so the request fails.
    EXPECT_EQ(get(server_.base_url() + "nlogin.php").state, progress_listener::state_failed);

    // A new session makes new connections on itself.
    open_internet_session_with({});
    EXPECT_EQ(get(server_.base_url() + "nlogin.php").state, progress_listener::state_done);
    EXPECT_EQ(connection_cache_size(), 1u);
    inet::url_parts parts;
    ASSERT_TRUE(inet::crack_url(server_.base_url(), parts));
    // The single cached connection belongs to the new session.
    EXPECT_EQ(&cached_connection(parts, "", "")->root(), internet_root().get());
}

// Requests to the same scheme, host and port share one cache entry. Three requests to two servers
// therefore add two entries, while each server still sees every request sent to it.
TEST_F(http_client_test, connections_are_cached_by_scheme_host_and_port) {
    sample::resource_set other_resources;
    sample::server other(other_resources);
    other.start();
    auto before = connection_cache_size();
    get(server_.base_url() + "nlogin.php");
    get(other.base_url() + "nlogin.php");
    get(server_.base_url() + "nlogin.php");
    EXPECT_EQ(connection_cache_size(), before + 2);
    EXPECT_EQ(other.count("nlogin.php"), 1);
    EXPECT_EQ(server_.count("nlogin.php"), 2);
}

}  // namespace
