// A picture whose download fails is asked for again, a pause apart, as often as its receiver allows; the
// tool bar's pictures are asked for far longer than others.
#include <gtest/gtest.h>

#include "imaging/image_cache.h"
#include "imaging/sprite.h"
#include "imaging/tool_bar.h"
#include "sample_server/data/artwork.h"
#include "sample_server/data/encode.h"
#include "store/cached_fetch.h"
#include "store/tests/net_fixture.h"

namespace {

class image_retry_test : public net_test::server_test {
  protected:
    // Logs in and marks the connection up before anything is fetched, and creates the connection
    // monitor so it exists before any download starts.
    void SetUp() override {
        server_test::SetUp();
        ASSERT_TRUE(server_login());
        connection_state = conn_connected;
        connection_monitor::instance();
        auto p = sample::new_picture(6, 4, 24);
        p->fill(p->bounds(), {0xFFFF, 0, 0});
        // The served archive holds one 6x4 red PNG frame, which is why a shown picture has size
        // (6, 4).
        resources_.put_image("pin.tar", sample::frame_archive({sample::encode_png(*p)}, 1700000000),
                             1700000000);
        url_ = server_.image_prefix() + "pin.tar";
        world_.reset_params(nullptr, {200, 200}, 16);
        // Sprites built without a world of their own use this one; TearDown clears the pointer
        // before world_ is destroyed.
        default_sprite_world = &world_;
    }
    void TearDown() override {
        default_sprite_world = nullptr;
        // The cache is process-wide, so emptying it keeps one test's picture from answering the
        // next test's request.
        image_cache_clear();
        server_test::TearDown();
    }
    // Pumps until the picture is shown or the server has seen `requests` requests for it and the loop has
    // run well past the pause after the last one.
    void settle(const image_sprite& s, int requests) {
        pump_until([&] { return s.size().x > 0 || server_.count("image", "pin.tar") >= requests; });
        // The second loop waits for nothing, running a fixed number of passes so any pending retry
        // has time to fire and would show in the request count.
        pump_until([] { return false; }, 3 * static_cast<int>(image_receiver::retry_pause_seconds * 10));
    }

    sprite_world world_;
    std::string url_;
};

TEST_F(image_retry_test, failed_downloads_are_asked_for_again_until_the_count_runs_out) {
    struct row {
        const char* what;
        sample::fault fault;
        int failures;
        int retry_count;  // -1: the default
        bool shown;
        int requests;
    };
    const row rows[] = {
        {"no failure", sample::fault::not_found, 0, -1, true, 1},
        {"three missing, ten retries", sample::fault::not_found, 3, -1, true, 4},
        {"ten error pages, ten retries", sample::fault::html_instead_of_image, 10, -1, true, 11},
        {"eleven missing, ten retries", sample::fault::not_found, 11, -1, false, 11},
        {"three missing, two retries", sample::fault::not_found, 3, 2, false, 3},
        {"one missing, no retry", sample::fault::not_found, 1, 0, false, 1},
    };
    // Each row expects min(failures, retry count) + 1 requests, and a picture only when failures
    // do not exceed the retry count: three missing with ten retries succeeds on request 4, while
    // eleven missing stops after 11 requests with nothing shown.
    for (const row& r : rows) {
        image_cache_clear();
        // Clears the stored files as well as the cache, so each row downloads from the server
        // again.
        exec("delete from file_system");
        server_.clear_faults();
        server_.clear_requests();
        // The fault matches requests by "pin" and applies to that many of them.
        if (r.failures > 0) server_.set_fault(r.fault, "pin", r.failures);
        image_sprite s(&world_);
        if (r.retry_count >= 0) s.set_retry_count(r.retry_count);
        EXPECT_EQ(s.retry_count(), r.retry_count >= 0 ? r.retry_count : 10) << r.what;
        s.request_image(url_, "");
        settle(s, r.requests);
        EXPECT_EQ(s.size().x > 0, r.shown) << r.what;
        EXPECT_EQ(server_.count("image", "pin.tar"), r.requests) << r.what;
        if (r.shown) {
            EXPECT_EQ(s.size(), point(6, 4)) << r.what;
        }
    }
}

TEST_F(image_retry_test, a_receiver_gone_during_the_pause_is_never_called_and_asks_no_more) {
    server_.set_fault(sample::fault::not_found, "pin", 1);
    {
        image_sprite s(&world_);
        s.request_image(url_, "");
        // The sprite is destroyed only after the first failed request has finished, so its retry
        // is already waiting when the receiver goes away.
        ASSERT_TRUE(
            pump_until([&] { return server_.count("image", "pin.tar") == 1 && !fetch_pending(url_); }));
    }
    pump_until([] { return false; }, 3 * static_cast<int>(image_receiver::retry_pause_seconds * 10));
    // Still one request after the pause, so the retry for the destroyed receiver was dropped.
    EXPECT_EQ(server_.count("image", "pin.tar"), 1);
}

TEST_F(image_retry_test, the_tool_bars_pictures_outlast_the_default_count) {
    // Points the zoom-in icon link at the failing picture; reset_links and load_links reread the
    // table so the tool bar picks it up.
    exec("insert into links (id, value) values ('zoomin_icn', 'pin.tar')");
    reset_links();
    load_links();
    server_.set_fault(sample::fault::not_found, "pin", 12);
    tool_bar bar(&world_);
    for (sprite* s : bar.all_sprites())
        EXPECT_EQ(static_cast<image_sprite*>(s)->retry_count(), 500);
    image_sprite* zoom_in = bar.button(0, 2);
    // Twelve failures against a count of 500 means the thirteenth request brings the picture.
    settle(*zoom_in, 13);
    EXPECT_EQ(server_.count("image", "pin.tar"), 13);
    EXPECT_GT(zoom_in->size().x, 0) << "the thirteenth request brought the picture";
}

}  // namespace
