// The sample data as the application's own client meets it: the earth-data download and import, the
// package updates after a log-in, a feed refresh and tile downloads.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/media/image_codec.h"
#include "sample_server/data/sample_data.h"
#include "store/earth_data.h"
#include "store/http_client.h"
#include "store/local_store.h"
#include "store/package_update.h"
#include "store/table_import.h"
#include "store/tests/net_fixture.h"
#include "store/ui_text.h"

namespace {

constexpr std::time_t moment = 1781527296;

class sample_client_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        sample::sample_options options;
        options.base_url = server_.base_url();
        options.now = moment;
        data_ = std::make_unique<sample::sample_data>(options);
        data_->install(resources_);
    }
    void TearDown() override {
        server_test::TearDown();
        data_.reset();
    }
    long long count(const std::string& table) {
        return std::stoll(query("select count(*) from " + table)[0][0]);
    }

    // Downloads a URL with the client; the body, or nothing when the listener stopped.
    std::optional<std::string> download(const std::string& url) {
        std::ostringstream body;
        http_request request(url, body);
        progress_listener listener;
        request.perform(listener);
        if (listener.stopped()) return std::nullopt;
        return body.str();
    }

    std::unique_ptr<sample::sample_data> data_;
};

TEST_F(sample_client_test, a_fresh_database_is_filled_and_then_finds_every_package_current) {
    load_earth_data();
    ASSERT_TRUE(has_session());
    for (const char* table :
         {"links",     "borders",    "cities",      "city_settings", "countries",  "states",
          "regions",   "region_map", "dst_rules",   "time_zone",     "zone_map",   "fcst_codes",
          "fcst_text", "language",   "lang_text",   "tx_context",    "tx_overlay", "webcams",
          "volcanoes", "buoys",      "file_system", "packages"})
        EXPECT_GT(count(table), 0) << table;
    EXPECT_EQ(get_link("city_list"), "city_list.xml.bz2");
    EXPECT_EQ(image_prefix(), server_.image_prefix());
    EXPECT_EQ(ui_text("tool:zoomin"), "Zoom in");
    EXPECT_TRUE(file_cache_contains("mv0_000_00.jpg"));
    EXPECT_TRUE(file_cache_contains(server_.image_prefix() + "mv_watermark.png"));

    // The archive's entry times are the server's package times: the update after the log-in fetches
    // nothing again, neither a table nor a language.
    // Not connected yet: whatever the run queues waits in the pending list, where it can be counted.
    server_.clear_requests();
    ASSERT_NE(connection_state.load(), conn_connected);
    update_packages();
    EXPECT_EQ(connection_monitor::instance().pending_count(), 0u);
    for (const auto& r : server_.requests())
        EXPECT_NE(r.script, "data_chain.php") << r.params.at("resid");
}

TEST_F(sample_client_test, a_feed_refresh_and_tiles_download_through_the_client) {
    ASSERT_TRUE(server_login());
    progress_listener listener;
    package_update_job storms(data_->links().at("storms"), import_storms, nullptr, true);
    storms.run(listener);
    EXPECT_GT(count("storms"), 0);
    EXPECT_GT(count("storm_stats"), 0);
    EXPECT_GT(get_package_time("storms.xml.bz2"), 0);

    for (const auto& [type, id] :
         {std::pair{"mv_500m", "mv3_012_05.jpg"}, std::pair{"landsat09", "landsat09_1000_0200.jpg"}}) {
        std::string url, out_id;
        ASSERT_TRUE(resolve_resource(type, id, url, out_id));
        auto body = download(url);
        ASSERT_TRUE(body) << id;
        EXPECT_TRUE(body_is_image(*body)) << id;
        media::image_info info;
        ASSERT_TRUE(media::describe_image(media::image_format::jpeg,
                                          reinterpret_cast<const std::uint8_t*>(body->data()), body->size(),
                                          info));
        EXPECT_EQ(info.width, 2700);
        EXPECT_EQ(info.height, 300);
    }
    std::string url, out_id;
    resolve_resource("mv_500m", "mv3_036_05.jpg", url, out_id);
    EXPECT_FALSE(download(url)) << "a tile off the grid is not served";
}

}  // namespace
