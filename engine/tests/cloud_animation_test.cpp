// The cloud and sea-temperature layers on a real globe and pipeline: the list comes from the cache, the
// frames animate in order into rows bound once, a single frame stops the timer, and unloading unbinds.
#include "engine/cloud_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/globe.h"
#include "engine/lookup_node_level0.h"
#include "engine/tests/display_switches.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tile_fetch.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "imaging/tests/test_layers.h"
#include "platform/tests/media_fixtures.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

using namespace std::chrono_literals;

struct recording_legend : frame_legend {
    std::vector<double>* times;
    bool* deleted;
    recording_legend(std::vector<double>* t, bool* d) : times(t), deleted(d) {}
    ~recording_legend() override { *deleted = true; }
    void show_time(double t) override { times->push_back(t); }
};

// A headless loop that notes the period of every timer armed on it, so a test can tell how long a frame is
// held without waiting for it.
struct recording_loop : headless_loop {
    std::vector<std::chrono::milliseconds> periods;
    recording_loop() : headless_loop(true) {}
    timer_id add_timer(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval,
                       task tick) override {
        periods.push_back(first_delay);
        return headless_loop::add_timer(first_delay, interval, std::move(tick));
    }
    std::size_t count(std::chrono::milliseconds period) const {
        return static_cast<std::size_t>(std::count(periods.begin(), periods.end(), period));
    }
};

class cloud_animation_test : public ::testing::Test {
  protected:
    void SetUp() override {
        create_schema(db::get_connection());
        db::get_connection().exec(
            "insert into links (id, value) values ('cloud_hist_list', 'cloud_hist.xml')");
        reset_links();
        load_links();
        previous_loop_ = current_ui_loop();
        set_current_ui_loop(&loop_);
        show_clouds = true;
        for (const char* layer : {"clouds", "sst"})
            layers_[layer].on_legend = [this] {
                return std::make_unique<recording_legend>(&legend_times_, &legend_deleted_);
            };
        saved_frames_ = cloud_frames;
    }
    void TearDown() override {
        animations_.reset();
        globe_.reset();
        pipeline_ = nullptr;
        cloud_frames = saved_frames_;
        cloud_frame = 0;
        set_current_ui_loop(previous_loop_);
        reset_links();
        db::close_all_connections();
    }
    static void cache(const std::string& id, const std::string& bytes) {
        std::istringstream in(bytes);
        file_cache_put(id, 2460000.5, in);
    }
    static std::string cloud_frame_jpeg(std::uint8_t grey) {
        auto bytes = fixtures::jpeg(
            2700, 1350, 1, [&](int, int, std::uint8_t* px) { px[0] = grey; }, 90);
        return std::string(bytes.begin(), bytes.end());
    }
    void start() {
        tile_fetch_services fetch = standard_tile_fetch_services();
        fetch.submit = [this](std::shared_ptr<job> j, bool run_now) {
            return submit_(std::move(j), run_now);
        };
        auto pipeline = std::make_unique<tile_pipeline>(std::move(fetch));
        pipeline_ = pipeline.get();
        globe_ = std::make_unique<globe>(std::move(pipeline));
        animations_ = std::make_unique<history_animations>(*globe_);
    }
    // Runs the UI loop in 0.1 s steps while the pipeline and loader threads work.
    bool pump_until(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            loop_.advance(100ms);
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    engine_hooks_kept hooks_;
    test_support::temp_database database_;
    registered_test_layers layers_;
    recording_loop loop_;
    ui_loop* previous_loop_ = nullptr;
    display_switches_off switches_;
    int saved_frames_ = 0;
    std::vector<double> legend_times_;
    bool legend_deleted_ = false;
    // How the globe's fetches reach the pool; a test may replace it.
    std::function<int(std::shared_ptr<job>, bool)> submit_ = submit_server_job;
    std::unique_ptr<globe> globe_;
    tile_pipeline* pipeline_ = nullptr;
    std::unique_ptr<history_animations> animations_;
};

TEST_F(cloud_animation_test, three_frames_animate_in_order_over_rows_bound_once) {
    cache("cloud_hist.xml",
          "<cloud_hist><cloud id=\"2460001_5.jpg\"/><cloud id=\"2460002_25.jpg\"/><cloud "
          "id=\"2460003_75.jpg\"/></cloud_hist>");
    cache("2460001_5.jpg", cloud_frame_jpeg(40));
    cache("2460002_25.jpg", cloud_frame_jpeg(120));
    cache("2460003_75.jpg", cloud_frame_jpeg(200));
    cloud_frames = 3;
    start();
    history_layer& clouds = animations_->clouds();
    load_clouds(false);
    ASSERT_NE(clouds.legend(), nullptr);
    EXPECT_EQ(get_app_setting("cloud_wind_open"), 1);

    ASSERT_TRUE(pump_until([&] { return legend_times_.size() >= 4; }));
    EXPECT_EQ(legend_times_[0], 2460001.5);
    EXPECT_EQ(legend_times_[1], 2460002.25);
    EXPECT_EQ(legend_times_[2], 2460003.75);
    EXPECT_EQ(legend_times_[3], 2460001.5) << "the cycle starts again";
    EXPECT_TRUE(clouds.frames_bound());
    const lookup_node* node = globe_->cloud_node(700000);
    EXPECT_NE(node, &clear_sky_node);
    // The shown frame's density comes through the row node: frames alternate between the two buffers.
    const std::uint8_t shown = node->lookup8(0);
    const offscreen_image& image = clouds.frame_image(cloud_frame);
    EXPECT_EQ(shown, image.pixels()[0]) << "each frame is one grey";

    unload_clouds();
    EXPECT_EQ(globe_->cloud_node(700000), &clear_sky_node);
    EXPECT_TRUE(clouds.frame_image(0).empty());
    EXPECT_TRUE(legend_deleted_);
    EXPECT_EQ(clouds.frame_time(), 0);
}

TEST_F(cloud_animation_test, a_single_frame_stops_the_timer_after_it_is_shown) {
    cache("cloud_hist.xml",
          "<cloud_hist><cloud id=\"2460001_5.jpg\"/><cloud id=\"2460002_5.jpg\"/></cloud_hist>");
    cache("2460002_5.jpg", cloud_frame_jpeg(90));
    cloud_frames = 1;
    start();
    load_clouds(true);
    EXPECT_EQ(animations_->clouds().legend(), nullptr) << "held back";
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frames_bound(); }));
    EXPECT_FALSE(animations_->clouds().animation_timer().armed());
    EXPECT_EQ(animations_->clouds().frame_time(), 2460002.5) << "the newest frame of the span";
}

// The newest frame stays on screen longer than the others before the cycle starts again: 1.8 s while the
// application is active, then the usual 0.7 s; 4 s then 2 s while it is not.
TEST_F(cloud_animation_test, the_newest_frame_is_held_longer_before_the_cycle_restarts) {
    cache("cloud_hist.xml",
          "<cloud_hist><cloud id=\"2460001_5.jpg\"/><cloud id=\"2460002_25.jpg\"/></cloud_hist>");
    cache("2460001_5.jpg", cloud_frame_jpeg(40));
    cache("2460002_25.jpg", cloud_frame_jpeg(120));
    cloud_frames = 2;
    start();
    load_clouds(true);
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frame_time() == 2460002.25; }));
    EXPECT_EQ(loop_.count(1800ms), 1u) << "held after the newest frame";
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frame_time() == 2460001.5; }));
    EXPECT_EQ(loop_.count(1800ms), 1u) << "not after the oldest";

    animations_->set_active(false);
    EXPECT_GE(loop_.count(2000ms), 1u) << "inactive: every 2 s";
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frame_time() == 2460002.25; }));
    EXPECT_EQ(loop_.count(4000ms), 1u);
}

// A single frame is shown once and its timer stays stopped, whatever the application's activity does.
TEST_F(cloud_animation_test, a_single_frame_stays_stopped_when_activity_changes) {
    cache("cloud_hist.xml", "<cloud_hist><cloud id=\"2460002_5.jpg\"/></cloud_hist>");
    cache("2460002_5.jpg", cloud_frame_jpeg(90));
    cloud_frames = 1;
    start();
    load_clouds(true);
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frames_bound(); }));
    ASSERT_FALSE(animations_->clouds().animation_timer().armed());
    for (const bool active : {false, true, false}) {
        animations_->set_active(active);
        EXPECT_FALSE(animations_->clouds().animation_timer().armed()) << active;
    }
}

// The legend panel closes itself: the layer lets go of it without deleting it a second time, and a later
// unload or a new legend is unaffected.
TEST_F(cloud_animation_test, a_closed_legend_is_let_go_not_deleted_again) {
    int deletions = 0;
    struct counting_legend : frame_legend {
        int* deletions;
        explicit counting_legend(int* d) : deletions(d) {}
        ~counting_legend() override { ++*deletions; }
    };
    layers_["clouds"].on_legend = [&] { return std::make_unique<counting_legend>(&deletions); };
    cloud_frames = 1;
    start();
    history_layer& clouds = animations_->clouds();
    clouds.open_legend(false);
    frame_legend* panel = clouds.legend();
    ASSERT_NE(panel, nullptr);
    // What the panel's close box does: tell the layer, then delete itself.
    forget_legend(panel);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(clouds.legend(), nullptr);
    delete panel;
    EXPECT_EQ(deletions, 1);
    unload_clouds();
    EXPECT_EQ(deletions, 1);
    clouds.open_legend(false);
    EXPECT_NE(clouds.legend(), nullptr) << "opens again";
    animations_.reset();
    EXPECT_EQ(deletions, 2);
}

// Every 40 minutes the cloud list is fetched again while online; while offline the request waits for the
// connection with the globe's other requests.
TEST_F(cloud_animation_test, the_list_refresh_fetches_online_and_waits_offline) {
    start();
    std::vector<std::string> submitted;
    submit_ = [&](std::shared_ptr<job>, bool) {
        submitted.push_back("job");
        return static_cast<int>(submitted.size());
    };
    history_layer& clouds = animations_->clouds();
    load_clouds(true);
    ASSERT_FALSE(globe_->connected());
    submitted.clear();
    clouds.refresh_history();
    EXPECT_TRUE(submitted.empty()) << "offline";
    EXPECT_FALSE(fetch_in_flight("cloud_hist.xml"));
    bool waiting = false;
    for (const auto& a : globe_->pending_tiles())
        waiting = waiting || tile_cache_id(a) == "cloud_hist.xml";
    EXPECT_TRUE(waiting);

    globe_on_connected(false);
    reset_tile_fetches();
    submitted.clear();
    clouds.refresh_history();
    EXPECT_EQ(submitted.size(), 1u) << "online";
    EXPECT_TRUE(fetch_in_flight("cloud_hist.xml"));
    reset_tile_fetches();
    submit_ = submit_server_job;
}

// When the server answers again a loaded layer asks for its list afresh and for the frames of its span the
// cache lacks, each once however often it is told; a layer switched off asks for nothing.
TEST_F(cloud_animation_test, back_from_a_lost_server_a_shown_layer_asks_for_its_list_and_missing_frames) {
    cache("cloud_hist.xml",
          "<cloud_hist><cloud id=\"2460001_5.jpg\"/><cloud id=\"2460002_5.jpg\"/><cloud "
          "id=\"2460003_5.jpg\"/><cloud id=\"2460004_5.jpg\"/></cloud_hist>");
    cache("2460003_5.jpg", cloud_frame_jpeg(90));
    cloud_frames = 3;
    int submitted = 0;
    bool server_away = true;
    submit_ = [&](std::shared_ptr<job>, bool) { return server_away ? 0 : ++submitted; };
    start();
    globe_on_connected(false);
    load_clouds(true);
    ASSERT_TRUE(pump_until([&] { return animations_->clouds().frames_bound(); }));
    const char* missing[] = {"2460002_5.jpg", "2460004_5.jpg"};
    for (const char* id : missing)
        ASSERT_FALSE(fetch_in_flight(id)) << id << " was dropped while the server was away";

    server_away = false;
    ask_history_again();
    EXPECT_EQ(submitted, 3);
    EXPECT_TRUE(fetch_in_flight("cloud_hist.xml"));
    for (const char* id : missing)
        EXPECT_TRUE(fetch_in_flight(id)) << id;
    EXPECT_FALSE(fetch_in_flight("2460001_5.jpg")) << "older than the span";
    EXPECT_FALSE(fetch_in_flight("2460003_5.jpg")) << "cached";
    ask_history_again();
    EXPECT_EQ(submitted, 3) << "nothing under way is asked for twice";

    reset_tile_fetches();
    unload_clouds();
    ask_history_again();
    EXPECT_EQ(submitted, 3) << "switched off";
    submit_ = submit_server_job;
}

}  // namespace

namespace {

// A legend closed by the user stays closed when the view first opens, but the sea-temperature legend is
// made at the globe's first draw all the same, without the remembered state being read or written.
TEST_F(cloud_animation_test, the_first_draw_makes_the_sea_temperature_legend_leaving_its_setting) {
    set_app_setting("sst_wind_open", 0);
    const bool saved_sst = show_sst;
    show_sst = true;
    start();
    open_sst_legend(true);
    EXPECT_EQ(animations_->sst().legend(), nullptr) << "remembered closed";
    std::vector<std::uint16_t> out(64 * 48, 0);
    globe_->render(64, 48, 0, 0, 700, 1, 0);
    globe_->draw(pixel_port{out.data(), 64 * 2, 64, 48}, 0);
    EXPECT_NE(animations_->sst().legend(), nullptr);
    EXPECT_EQ(get_app_setting("sst_wind_open"), 0);
    EXPECT_EQ(animations_->clouds().legend(), nullptr) << "only the sea temperature's";
    frame_legend* made = animations_->sst().legend();
    globe_->draw(pixel_port{out.data(), 64 * 2, 64, 48}, 0);
    EXPECT_EQ(animations_->sst().legend(), made) << "only the first draw";
    show_sst = saved_sst;
}

}  // namespace
