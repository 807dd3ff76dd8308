// The feeds asked of the server: a request the server never answered (it had gone, was not ready, cut its
// reply off, or the gate dropped the request) is asked again when the server answers again; one it answered,
// whatever it said, is not; and one under way is never asked a second time.
#include "store/feed_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "store/http_client.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"

namespace {

constexpr std::time_t t0 = 1700000000;
const char* const countries = "countries.xml.bz2";

struct calling_job : job {
    explicit calling_job(std::function<void()> f) : f_(std::move(f)) {}
    void run(progress_listener&) override { f_(); }
    std::function<void()> f_;
};

class feed_requests_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        resources_.put("package", countries,
                       net_test::package("<countries><country id=\"fr\" short_name=\"France\" "
                                         "long_name=\"French Republic\"/></countries>"),
                       t0);
        ASSERT_TRUE(server_login());
        connection_state = conn_connected;
    }
    void TearDown() override {
        forget_feeds();
        server_test::TearDown();
    }
    // The feed of the countries package, asked for whatever its time says.
    static std::shared_ptr<package_update_job> request(std::shared_ptr<job> follow_up = nullptr) {
        return std::make_shared<package_update_job>(countries, import_countries, std::move(follow_up), true);
    }
    // A gate that runs each request at once on this thread, as a pool worker would.
    feed_gate running_gate() {
        return [this](std::shared_ptr<package_update_job> r) {
            ++sent_;
            progress_listener listener;
            r->run(listener);
        };
    }
    std::size_t imported() { return query("select id from countries").size(); }

    int sent_ = 0;
};

TEST_F(feed_requests_test, a_request_the_server_never_answered_is_asked_again_when_it_answers_again) {
    const int port = server_.port();
    const struct {
        const char* server;
        std::function<void()> before;
        std::function<void()> after;
        bool answered;
        std::size_t countries_after;
    } cases[] = {
        {"serves the feed", [] {}, [] {}, true, 1},
        {"has nothing newer (304)",
         [] { set_package_time(countries, parse_http_date(sample::format_http_time(t0))); }, [] {}, true, 0},
        {"has no such file (404)", [this] { server_.set_fault(sample::fault::not_found, countries); },
         [this] { server_.clear_faults(); }, true, 0},
        {"has gone", [this] { server_.stop(); }, [this, port] { server_.start(port); }, false, 1},
        {"is not ready (503)", [this] { server_.set_ready(false); }, [this] { server_.set_ready(true); },
         false, 1},
        {"cuts its reply off", [this] { server_.set_fault(sample::fault::truncated_body, countries); },
         [this] { server_.clear_faults(); }, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        forget_feeds();
        exec("delete from countries");
        set_package_time(countries, 0);
        sent_ = 0;
        c.before();
        ASSERT_TRUE(ask_feed(request(), running_gate()));
        EXPECT_EQ(sent_, 1);
        EXPECT_EQ(last_feed_request(countries), c.answered ? feed_state::answered : feed_state::unanswered);
        c.after();

        ask_again_unanswered_feeds();
        EXPECT_EQ(sent_, c.answered ? 1 : 2) << "asked again only when unanswered";
        EXPECT_EQ(last_feed_request(countries), feed_state::answered);
        EXPECT_EQ(imported(), c.countries_after);
        ask_again_unanswered_feeds();
        EXPECT_EQ(sent_, c.answered ? 1 : 2) << "answered now";
    }
}

TEST_F(feed_requests_test, a_request_under_way_is_not_asked_twice_and_one_the_gate_dropped_is_asked_again) {
    std::vector<std::shared_ptr<package_update_job>> held;
    int offered = 0;
    bool keep = false;
    // Keeps the request (the log-in's queue, the pool's) or, with the server away, drops it.
    const feed_gate gate = [&](std::shared_ptr<package_update_job> r) {
        ++offered;
        if (keep) held.push_back(std::move(r));
    };
    EXPECT_EQ(last_feed_request(countries), feed_state::never_asked);
    ASSERT_TRUE(ask_feed(request(), gate));
    EXPECT_EQ(last_feed_request(countries), feed_state::unanswered) << "dropped";
    EXPECT_TRUE(held.empty());

    keep = true;
    ask_again_unanswered_feeds();
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->package_name(), countries);
    EXPECT_TRUE(held[0]->forced()) << "the same request again";
    EXPECT_EQ(last_feed_request(countries), feed_state::under_way);
    EXPECT_FALSE(ask_feed(request(), gate)) << "under way";
    ask_again_unanswered_feeds();
    EXPECT_EQ(offered, 2) << "under way";

    // A request that has run is no longer under way, though whoever ran it has not let go of it yet: the
    // follow-up of a good import, which may ask for the feed again, can run while the pool still holds it.
    bool asked_from_follow_up = false;
    auto follow_up = std::make_shared<calling_job>([&] { asked_from_follow_up = ask_feed(request(), gate); });
    held.clear();
    ASSERT_TRUE(ask_feed(request(follow_up), gate));
    ASSERT_EQ(held.size(), 1u);
    progress_listener listener;
    held[0]->run(listener);
    EXPECT_EQ(imported(), 1u);
    thread_pool::instance().run_done_jobs();
    EXPECT_TRUE(asked_from_follow_up);
    EXPECT_EQ(held.size(), 2u);
}

}  // namespace
