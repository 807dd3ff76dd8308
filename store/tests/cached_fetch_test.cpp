/*
 * Tests fetch_to_cache, which downloads a URL into the file cache under a cache id and then tells
 * the listeners given to it, run against a sample server fixture. Before each test, SetUp
 * publishes a picture with time t0, logs in and sets the connection state to connected. listener()
 * builds callbacks that count their calls in a test variable and record the calling thread in the
 * shared thread_ field. Each test pumps the loop until fetch_pending turns false, then checks call
 * counts, the server's request count and the cached bytes read back through cached(). Server
 * faults shape each download.
 */
#include "store/cached_fetch.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sample_server/data/encode.h"
#include "store/http_client.h"
#include "store/local_store.h"
#include "store/tests/net_fixture.h"

namespace {

// The image's modification time on the server; the cache time is expected to equal it after
// formatting as an HTTP date and parsing back.
constexpr std::time_t t0 = 1700000000;
// The body served as cam.jpg, expected back byte for byte from the cache.
const std::string jpeg = "\xFF\xD8\xFF\xE0 a small picture";

// Holds references rather than values, so every callback made by listener() writes into the same
// thread_ field and its own counter; clear does nothing.
struct counting_callback : callback {
    counting_callback(int& calls, std::thread::id& thread) : calls_(calls), thread_(thread) {}
    void clear() override {}
    void invoke() override {
        ++calls_;
        // The last caller's thread; the first test compares it with the test thread to show that
        // listeners run on the loop the test pumps.
        thread_ = std::this_thread::get_id();
    }
    int& calls_;
    std::thread::id& thread_;
};

class cached_fetch_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        resources_.put_image("cam.jpg", jpeg, t0);
        url_ = server_.image_prefix() + "cam.jpg";
        ASSERT_TRUE(server_login());
        // Sets the state directly instead of going through the monitor's log-in, then calls the
        // monitor's instance() before any fetch is made.
        connection_state = conn_connected;
        connection_monitor::instance();
    }
    std::shared_ptr<callback> listener(int& calls) {
        return std::make_shared<counting_callback>(calls, thread_);
    }
    std::string cached(const std::string& id) {
        std::ostringstream out;
        file_cache_get(id, out);
        return out.str();
    }

    std::string url_;
    std::thread::id thread_;
};

TEST_F(cached_fetch_test, two_requesters_share_one_download_and_are_told_on_the_ui_loop) {
    int first = 0, second = 0;
    // A slow body with 20 ms pauses keeps the first download running, so the second request for
    // the same URL arrives while it is still pending.
    server_.set_fault(sample::fault::slow_body);
    server_.set_slow_pause_ms(20);
    fetch_to_cache(url_, "cam", listener(first), 0);
    fetch_to_cache(url_, "cam", listener(second), 0);
    EXPECT_TRUE(fetch_pending(url_));
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url_); }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(thread_, std::this_thread::get_id());
    // Two requesters, one request on the server: the second joined the first download.
    EXPECT_EQ(server_.count("image", "cam.jpg"), 1);
    EXPECT_EQ(cached("cam"), jpeg);
    EXPECT_DOUBLE_EQ(file_cache_time("cam"), parse_http_date(sample::format_http_time(t0)));

    // Asked again with the cached time: the server answers 304 and nobody is called.
    server_.clear_faults();
    // Passing the cached time makes a second request (the count goes to 2) whose 304 answer leaves
    // first at 1.
    fetch_to_cache(url_, "cam", listener(first), file_cache_time("cam"));
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url_); }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(server_.count("image", "cam.jpg"), 2);
}

// Pending state is kept per URL, yet each cache id is filled and each listener is called once.
TEST_F(cached_fetch_test, another_cache_id_gets_its_own_copy) {
    int a = 0, b = 0;
    fetch_to_cache(url_, "one", listener(a), 0);
    fetch_to_cache(url_, "two", listener(b), 0);
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url_); }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(cached("one"), jpeg);
    EXPECT_EQ(cached("two"), jpeg);
}

TEST_F(cached_fetch_test, a_frame_archive_is_cached_and_its_listeners_told) {
    // A two-frame tar; the cache keeps the archive bytes exactly as served.
    const std::string frames = sample::write_tar({{"0.gif", "GIF89a frame"}, {"1.gif", "GIF89a frame"}});
    resources_.put_image("spin.tar", frames, t0);
    const std::string url = server_.image_prefix() + "spin.tar";
    int calls = 0;
    fetch_to_cache(url, "spin", listener(calls), 0);
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cached("spin"), frames);
}

TEST_F(cached_fetch_test, failures_keep_the_cached_copy_and_call_nobody) {
    std::istringstream good("\xFF\xD8\xFF\xE0 the good copy");
    // A prior copy with time 2450000 is stored directly; no fault may replace its bytes or its
    // time.
    file_cache_put("cam", 2450000, good);
    const sample::fault faults[] = {sample::fault::not_found, sample::fault::html_instead_of_image,
                                    sample::fault::truncated_body, sample::fault::unauthorized};
    for (auto f : faults) {
        // Clearing first leaves exactly one fault active in each round.
        server_.clear_faults();
        server_.set_fault(f);
        int calls = 0, failed = 0;
        // The fifth argument is the failure listener, which each fault must call exactly once
        // while the success listener stays silent.
        fetch_to_cache(url_, "cam", listener(calls), 0, listener(failed));
        ASSERT_TRUE(pump_until([&] { return !fetch_pending(url_); })) << static_cast<int>(f);
        EXPECT_EQ(calls, 0) << static_cast<int>(f);
        EXPECT_EQ(failed, 1) << "the failure is told once " << static_cast<int>(f);
        EXPECT_EQ(cached("cam"), "\xFF\xD8\xFF\xE0 the good copy") << static_cast<int>(f);
        EXPECT_DOUBLE_EQ(file_cache_time("cam"), 2450000);
    }
}

TEST_F(cached_fetch_test, cancelled_and_dropped_fetches_leave_the_url_free) {
    int calls = 0, failed = 0;
    server_.set_fault(sample::fault::slow_body);
    server_.set_slow_pause_ms(50);
    fetch_to_cache(url_, "cam", listener(calls), 0, listener(failed));
    // Cancelling frees the URL at once, before any pumping.
    cancel_fetch(url_);
    EXPECT_FALSE(fetch_pending(url_));
    server_.clear_faults();
    fetch_to_cache(url_, "cam", listener(calls), 0);
    EXPECT_TRUE(fetch_pending(url_));
    ASSERT_TRUE(pump_until([&] { return calls == 1 && !fetch_pending(url_); }));
    // Pumps on with a predicate that never holds, bounded by 20, so that a late call from the
    // cancelled download would show in calls.
    pump_until([] { return false; }, 20);
    EXPECT_EQ(calls, 1);  // the cancelled one never called back

    // Without a server the fetch is dropped outright: it never becomes pending and, as checked at
    // the end, never counts as a failure.
    connection_state = conn_no_server;
    fetch_to_cache(url_, "cam", listener(calls), 0, listener(failed));
    EXPECT_FALSE(fetch_pending(url_));
    connection_state = conn_connected;
    fetch_to_cache(url_, "cam", listener(calls), 0, listener(failed));
    ASSERT_TRUE(pump_until([&] { return calls == 2; }));
    EXPECT_EQ(failed, 0) << "neither a cancelled nor a dropped nor a good download is a failure";
}

}  // namespace
