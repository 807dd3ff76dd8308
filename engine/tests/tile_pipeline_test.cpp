// The tile pipeline: stage order and de-duplication, cached tiles decoded and overlaid on their way to the
// arrivals, broken files removed and backed off, fetch bookkeeping, and fetch jobs against the sample server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/sun_position.h"
#include "engine/tile_fetch.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "foundation/julian.h"
#include "foundation/progress_listener.h"
#include "foundation/thread_pool.h"
#include "platform/tests/media_fixtures.h"
#include "platform/tests/temp_tree.h"
#include "platform/ui_loop/headless_loop.h"
#include "sample_server/sample_server.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/tests/store_hooks_kept.h"
#include "test_support/temp_database.h"

namespace {

// Every test tile is addressed with the same 2700 by 300 pixel size, so the cases below differ
// only in kind, level, column and row.
tile_address grid(tile_kind kind, int level, int column, int row) {
    return tile_address(kind, level, column, row, 2700, 300);
}

// The item carries a tile image that holds nothing but the address, and it is named by its cache
// id; the queue tests record that name to see which item ran.
pipeline_item item_of(const tile_address& a) {
    tile_image t;
    t.address = a;
    return pipeline_item(t, tile_cache_id(a));
}

// Each case is checked both ways, so a tie or a reversed order fails. The first case puts level 7
// row 50 ahead of level 3 row 0, which shows level outranks row. The second puts row 1 column 5
// ahead of row 2 column 0, which shows row outranks column.
TEST(pipeline_order_test, finer_levels_first_then_row_column_kind_and_name) {
    struct order_case {
        const char* what;
        tile_address first;
        tile_address second;
    };
    const std::vector<order_case> cases = {
        {"finer level first", grid(tile_kind::base, 7, 0, 50), grid(tile_kind::base, 3, 0, 0)},
        {"lower row first", grid(tile_kind::base, 3, 5, 1), grid(tile_kind::base, 3, 0, 2)},
        {"then lower column", grid(tile_kind::base, 3, 1, 2), grid(tile_kind::base, 3, 2, 2)},
        {"same place: kind ascending", grid(tile_kind::base, 3, 1, 2),
         grid(tile_kind::near_real_time, 3, 1, 2)},
        {"history frames by name", tile_address(tile_kind::clouds, "2460001_5.jpg"),
         tile_address(tile_kind::clouds, "2460002_5.jpg")},
    };
    pipeline_order before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(before(item_of(c.first), item_of(c.second)));
        EXPECT_FALSE(before(item_of(c.second), item_of(c.first)));
    }
    // The same place with pending overlay bits and the refresh flag set must compare neither
    // before nor after the plain address, so those fields play no part in the order.
    tile_address same = grid(tile_kind::base, 3, 1, 2);
    same.pending_overlays = 0x700;
    same.refresh = true;
    EXPECT_FALSE(before(item_of(same), item_of(grid(tile_kind::base, 3, 1, 2))));
    EXPECT_FALSE(before(item_of(grid(tile_kind::base, 3, 1, 2)), item_of(same)));
}

// A queue whose stage blocks on its first item until released, so the test decides what waits in the set.
struct gated_queue {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    std::vector<std::string> processed;
    // The lock is held while the item is recorded, and cv.wait releases it while blocked. Once
    // open is set, every later item passes straight through, so only the first item pushed is
    // held.
    worker_queue queue{[this](const pipeline_item& i) {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
        processed.push_back(i.cache_id);
    }};

    // False when the stage never started within the time limit.
    bool wait_entered() {
        std::unique_lock lock(m);
        // Gives up after twenty seconds, so a stage that never starts fails the test instead of
        // hanging it.
        return cv.wait_for(lock, std::chrono::seconds(20), [this] { return entered; });
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
        // Returns only after the queue has drained, so processed is complete when release returns.
        queue.wait_idle();
    }
};

TEST(worker_queue_test, waiting_duplicates_run_once_and_finer_tiles_run_first) {
    gated_queue g;
    const tile_address gate = grid(tile_kind::base, 10, 0, 0);
    const tile_address coarse = grid(tile_kind::base, 3, 4, 10);
    const tile_address fine = grid(tile_kind::fine_base, 7, 60, 300);
    // The gate item enters the stage and blocks there, so the next pushes stay waiting in the set
    // and are ordered against each other.
    EXPECT_TRUE(g.queue.push(item_of(gate)));
    ASSERT_TRUE(g.wait_entered());
    EXPECT_TRUE(g.queue.push(item_of(coarse)));
    EXPECT_TRUE(g.queue.push(item_of(fine)));
    // A second coarse item equal to the waiting one is refused.
    EXPECT_FALSE(g.queue.push(item_of(coarse)));
    g.release();
    // Fine, at level 7, runs before coarse, at level 3, although it was pushed later; the gate
    // comes first only because it was already running.
    EXPECT_EQ(g.processed,
              (std::vector<std::string>{tile_cache_id(gate), tile_cache_id(fine), tile_cache_id(coarse)}));
}

// A refreshed tile, or one with new overlay bits, that reaches a stage while its twin is being processed
// there carries what the one in progress does not: it runs after it, once, however often it is pushed.
TEST(worker_queue_test, a_twin_pushed_during_processing_runs_after_it) {
    gated_queue g;
    const tile_address tile = grid(tile_kind::near_real_time, 5, 3, 7);
    const tile_address other = grid(tile_kind::base, 2, 0, 0);
    // Every version shares one address but carries its own name, so the record shows which copy
    // ran.
    auto version = [&](const char* name) {
        tile_image t;
        t.address = tile;
        return pipeline_item(t, name);
    };
    EXPECT_TRUE(g.queue.push(version("first")));
    ASSERT_TRUE(g.wait_entered());
    // Accepted although the same address is in progress, because the set of waiting items holds no
    // twin yet.
    EXPECT_TRUE(g.queue.push(version("refreshed")));
    EXPECT_FALSE(g.queue.push(version("again"))) << "de-duplicated against the one waiting";
    EXPECT_TRUE(g.queue.push(item_of(other)));
    // Three counts the item in progress plus the two waiting.
    EXPECT_EQ(g.queue.size(), 3u);
    g.release();
    EXPECT_EQ(g.processed, (std::vector<std::string>{"first", "refreshed", tile_cache_id(other)}));
    EXPECT_EQ(g.queue.size(), 0u);
}

TEST(worker_stages_test, every_thread_serves_the_busiest_stage_and_items_move_on) {
    std::mutex m;
    std::condition_variable cv;
    int inside = 0, most = 0;
    bool open = false;
    std::vector<std::string> loaded, finished;
    worker_stages* self = nullptr;
    worker_stages stages({[&](const pipeline_item& i) {
                              {
                                  std::lock_guard lock(m);
                                  loaded.push_back(i.cache_id);
                              }
                              // Each item loaded by stage 0 is passed on to stage 1.
                              self->push(1, i);
                          },
                          [&](const pipeline_item& i) {
                              std::unique_lock lock(m);
                              // most records the highest number of threads inside stage 1 at once.
                              most = std::max(most, ++inside);
                              cv.notify_all();
                              // Three slow items of the last stage are held until all three threads are
                              // inside it.
                              cv.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return open || inside == 3; });
                              // The first thread released sets open, so the others still waiting
                              // leave as well. After a timeout, open is set too, and most stays
                              // below 3, so the test fails instead of blocking.
                              open = true;
                              cv.notify_all();
                              --inside;
                              finished.push_back(i.cache_id);
                          }},
                         3);
    self = &stages;
    for (int row = 0; row < 3; ++row)
        stages.push(0, item_of(grid(tile_kind::base, 5, 0, row)));
    stages.wait_idle();
    // Three proves all three threads served stage 1 at the same time.
    EXPECT_EQ(most, 3);
    EXPECT_EQ(loaded.size(), 3u);
    EXPECT_EQ(finished.size(), 3u);
}

class pipeline_db_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts with a fresh schema and empty fetch bookkeeping.
        create_schema(db::get_connection());
        reset_tile_fetches();
    }
    void TearDown() override {
        // The monitor's timer belongs to the UI loop of this test; the next test brings its own.
        connection_monitor::destroy_instance();
        reset_tile_fetches();
        reset_links();
        db::close_all_connections();
    }
    // Fetch services whose submit and cancel a test may replace while its pipeline runs.
    tile_fetch_services fetch_through_test() {
        tile_fetch_services services = standard_tile_fetch_services();
        // The lambdas call submit_ and cancel_ each time they run. A test that reassigns these
        // members after the pipeline is built therefore changes what the pipeline uses.
        services.submit = [this](std::shared_ptr<job> j, bool run_now) {
            return submit_(std::move(j), run_now);
        };
        services.cancel = [this](int id) { cancel_(id); };
        return services;
    }
    // By default jobs go to the real server submission and pool cancellation.
    std::function<int(std::shared_ptr<job>, bool)> submit_ = submit_server_job;
    std::function<void(int)> cancel_ = cancel_pool_job;
    static std::string jpeg_tile(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // Every pixel gets the same three-channel colour.
        auto bytes = fixtures::jpeg(width, height, 3, [&](int, int, std::uint8_t* px) {
            px[0] = r;
            px[1] = g;
            px[2] = b;
        });
        return std::string(bytes.begin(), bytes.end());
    }
    static void cache(const std::string& id, const std::string& bytes) {
        std::istringstream in(bytes);
        // Every cached file is stored with the same fixed cache time.
        file_cache_put(id, 2460000.5, in);
    }

    // Collects what the pipeline delivers.
    struct arrivals {
        std::mutex m;
        std::vector<tile_image> tiles;
        void attach(tile_pipeline& p) {
            p.deliver = [this](const tile_image& t) {
                std::lock_guard lock(m);
                tiles.push_back(t);
            };
        }
    };

    test_support::temp_database database_;
};

TEST_F(pipeline_db_test, cached_tile_arrives_decoded_with_its_city_marks) {
    // Level 3, column 4, row 4: longitudes 0 to 45, latitudes 70 to 65.
    const tile_address a = grid(tile_kind::base, 3, 4, 4);
    // The tile is solid white at full size, so any mark in it comes from the pipeline.
    cache(tile_cache_id(a), jpeg_tile(2700, 300, 255, 255, 255));
    // The city sits at the tile's middle: latitude 67.5 is halfway between 70 and 65, and
    // longitude 22.5 halfway between 0 and 45.
    db::get_connection().exec("insert into cities (ccode, latitude, longitude) values ('c', 67.5, 22.5)");
    tile_pipeline pipeline;
    arrivals got;
    got.attach(pipeline);
    pipeline.load_from_cache(a);
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 1u);
    const auto* image = got.tiles[0].decoded();
    ASSERT_TRUE(image && *image);
    const tile_pixels& p = **image;
    EXPECT_EQ(p.width, 2700);
    EXPECT_EQ(p.height, 300);
    EXPECT_EQ(p.depth, 16);
    // Depth 16 means two bytes per pixel. The middle pixel is at row 150 (300 / 2) and byte offset
    // 2 × 1350 (2700 / 2).
    const std::uint8_t* city = p.base + 150 * p.row_bytes + 2 * 1350;
    EXPECT_EQ(city[0], 0xFF) << "white with the city bit";
    const std::uint8_t* plain = p.base + 10 * p.row_bytes + 2 * 10;
    // An unmarked white pixel reads 0x7F, and the city pixel reads 0xFF; the two differ only in
    // the top bit.
    EXPECT_EQ(plain[0], 0x7F);
}

// A finished tile records the overlays burnt into it: switching on one more overlay later burns only that
// one, and a tile whose overlays are all in place is not sent round again.
TEST_F(pipeline_db_test, finished_tiles_record_the_overlays_burnt_in) {
    tile_address a = grid(tile_kind::base, 3, 4, 4);
    // Two overlays are asked for before the first pass.
    a.pending_overlays = overlay::fires | overlay::country_borders;
    cache(tile_cache_id(a), jpeg_tile(2700, 300, 255, 255, 255));
    tile_pipeline pipeline;
    arrivals got;
    got.attach(pipeline);
    pipeline.load_from_cache(a);
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 1u);
    tile_image held = got.tiles[0];
    EXPECT_EQ(held.address.applied_overlays, overlay::fires | overlay::country_borders);
    EXPECT_EQ(held.address.pending_overlays, 0);

    // Returns true because icebergs is new; fires and borders are already applied, so only
    // icebergs is left pending.
    ASSERT_TRUE(held.address.add_overlays(overlay::fires | overlay::country_borders | overlay::icebergs));
    EXPECT_EQ(held.address.pending_overlays, overlay::icebergs);
    // The held tile goes back through the pipeline carrying its applied bits, and the second
    // arrival has all three.
    pipeline.requeue_overlay(held);
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 2u);
    EXPECT_EQ(got.tiles[1].address.applied_overlays,
              overlay::fires | overlay::country_borders | overlay::icebergs);
    EXPECT_EQ(got.tiles[1].address.pending_overlays, 0);
}

TEST_F(pipeline_db_test, a_pipeline_that_ends_leaves_no_connection_open) {
    const std::string file = database_.file();
    // The baseline is taken before any pipeline exists, so handles left over from the fixture are
    // not counted.
    const int before = test_support::open_handles_to(file);
    {
        tile_pipeline pipeline;
        const tile_address a = grid(tile_kind::base, 3, 1, 1);
        cache(tile_cache_id(a), jpeg_tile(16, 16, 1, 2, 3));
        pipeline.load_from_cache(a);  // the stages' threads read the database
        pipeline.wait_idle();
        // While the pipeline lives, its stage threads hold more handles to the file than at the
        // start.
        EXPECT_GT(test_support::open_handles_to(file), before);
    }
    // Once the pipeline is destroyed, the count is back to the baseline.
    EXPECT_EQ(test_support::open_handles_to(file), before);
}

TEST_F(pipeline_db_test, history_tiles_and_missing_files_skip_the_stages) {
    tile_pipeline pipeline;
    arrivals got;
    got.attach(pipeline);
    // The history frame is named rather than gridded, and it is delivered without data.
    pipeline.load_from_cache(tile_address(tile_kind::clouds, "2460001_5.jpg"));
    pipeline.wait_idle();
    // Not in the cache: handed on without a picture, so its set forgets it and may ask again.
    pipeline.load_from_cache(grid(tile_kind::base, 3, 0, 0));
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 2u);
    EXPECT_EQ(got.tiles[0].address.name, "2460001_5.jpg");
    EXPECT_FALSE(got.tiles[0].has_data());
    EXPECT_EQ(got.tiles[1].address, grid(tile_kind::base, 3, 0, 0));
    EXPECT_FALSE(got.tiles[1].has_data());
    // The uncached tile has no decoded picture either.
    EXPECT_FALSE(got.tiles[1].decoded() && *got.tiles[1].decoded());
}

TEST_F(pipeline_db_test, undecodable_file_is_removed_and_backed_off) {
    const tile_address a = grid(tile_kind::base, 3, 1, 1);
    const std::string id = tile_cache_id(a);
    std::string broken = jpeg_tile(64, 8, 1, 2, 3);
    // Keeping a third of the bytes leaves the JPEG header intact but cuts off the pixel data.
    broken.resize(broken.size() / 3);  // the header passes, the pixels do not
    cache(id, broken);
    tile_pipeline pipeline(fetch_through_test());
    arrivals got;
    got.attach(pipeline);
    pipeline.load_from_cache(a);
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 1u) << "handed on without a picture";
    EXPECT_FALSE(got.tiles[0].decoded() && *got.tiles[0].decoded());
    // The broken file is deleted from the cache, and its id is put into decode backoff.
    EXPECT_FALSE(file_cache_contains(id));
    EXPECT_TRUE(in_decode_backoff(id));

    int submitted = 0;
    // Counts submissions from now on; the pipeline sees this through the lambdas set up in
    // fetch_through_test.
    submit_ = [&](std::shared_ptr<job>, bool) { return ++submitted; };
    post_tile_fetch(a, pipeline);
    // While the id is in backoff, asking for the tile submits no job.
    EXPECT_EQ(submitted, 0) << "not fetched again at once";
}

TEST_F(pipeline_db_test, tiles_of_a_replaced_map_style_are_dropped) {
    tile_pipeline pipeline;
    arrivals got;
    got.attach(pipeline);
    const tile_address a = grid(tile_kind::base, 3, 3, 2);
    const tile_address fine = grid(tile_kind::fine_base, 6, 3, 2);
    // Both tiles share one encoded file.
    const auto file = std::make_shared<const std::string>(jpeg_tile(2700, 300, 0, 0, 255));
    const std::string base_id = tile_cache_id(a);
    const std::string fine_id = tile_cache_id(fine);
    // The style changes while the tiles are on their way; fine tiles are the same in every style.
    map_style = 1;
    pipeline.push_encoded(tile_image(a, file), base_id);
    pipeline.push_encoded(tile_image(fine, file), fine_id);
    pipeline.wait_idle();
    // The style is put back to 0, so later tests start from style 0.
    map_style = 0;
    ASSERT_EQ(got.tiles.size(), 1u);
    // Only the fine tile survives the style change.
    EXPECT_EQ(got.tiles[0].address.kind, tile_kind::fine_base);
}

// The UI thread goes on writing what the pipeline threads read while they name, shade and deliver tiles: the
// map style, every setting at once (as a database reset reloads them), the sun and the daylight switch.
// Every tile still arrives; a thread sanitizer run shows that no read of theirs races with these writes.
TEST_F(pipeline_db_test, tiles_arrive_while_the_ui_thread_writes_what_the_threads_read) {
    struct writer_case {
        const char* what;
        std::function<void(int)> write;
    };
    const writer_case cases[] = {
        {"the map style set again", [](int) { map_style = 0; }},
        {"the settings put back to their defaults", [](int) { reset_app_settings_variables(); }},
        {"the sun moving", [](int i) { sun_direction = sun_direction_at(2461395.5 + i / 96.0); }},
        {"the daylight dialog's sun switched off", [](int) { manual_sun = false; }},
    };
    // Small 270 by 30 tiles keep each of the 96 shadings cheap.
    const auto file = std::make_shared<const std::string>(jpeg_tile(270, 30, 0, 0, 255));
    constexpr std::size_t tiles = 24;
    // Each case uses its own row, so cache ids never repeat across cases.
    int row = 0;
    for (const writer_case& c : cases) {
        SCOPED_TRACE(c.what);
        tile_pipeline pipeline;
        arrivals got;
        got.attach(pipeline);
        for (std::size_t i = 0; i < tiles; ++i) {
            // Columns 0 to 23 of one row at level 5, each with sun shading still to do.
            const tile_address a(tile_kind::base, 5, static_cast<int>(i), row, 270, 30, overlay::sun_shading);
            pipeline.push_encoded(tile_image(a, file), tile_cache_id(a));
            // Writes between pushes, so the threads read while the values change.
            c.write(static_cast<int>(i));
        }
        // Keeps writing while the threads work, for at most a minute.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int i = 0; std::chrono::steady_clock::now() < limit; ++i) {
            {
                std::lock_guard lock(got.m);
                // Stops writing as soon as all 24 tiles have arrived.
                if (got.tiles.size() == tiles) break;
            }
            c.write(i);
            std::this_thread::yield();
        }
        // Waits for the rest even if the minute ran out, so the count below is final.
        pipeline.wait_idle();
        EXPECT_EQ(got.tiles.size(), tiles);
        for (const tile_image& t : got.tiles)
            EXPECT_EQ(t.address.applied_overlays, overlay::sun_shading) << "shaded on the way";
        ++row;
    }
}

TEST_F(pipeline_db_test, one_fetch_per_tile_and_cancelled_fetches_leave_no_entry) {
    tile_pipeline pipeline(fetch_through_test());
    std::vector<std::shared_ptr<job>> submitted;
    std::vector<int> cancelled;
    int next_id = 40;
    submit_ = [&](std::shared_ptr<job> j, bool run_now) {
        // Tile fetches are expected to be queued, never run at once.
        EXPECT_FALSE(run_now);
        submitted.push_back(j);
        return ++next_id;
    };
    cancel_ = [&](int id) { cancelled.push_back(id); };

    const tile_address a = grid(tile_kind::base, 4, 3, 7);
    post_tile_fetch(a, pipeline);
    // A second request while the first is in flight submits nothing.
    post_tile_fetch(a, pipeline);
    EXPECT_EQ(submitted.size(), 1u);
    EXPECT_TRUE(fetch_in_flight(tile_cache_id(a)));

    EXPECT_TRUE(cancel_tile_fetch(tile_cache_id(a)));
    EXPECT_EQ(cancelled, std::vector<int>{41});
    EXPECT_FALSE(fetch_in_flight(tile_cache_id(a)));
    // The entry is already gone, so a second cancel reports false.
    EXPECT_FALSE(cancel_tile_fetch(tile_cache_id(a)));

    // Cached and not due for refresh: nothing to fetch; with refresh: fetched.
    const tile_address b = grid(tile_kind::base, 4, 3, 8);
    cache(tile_cache_id(b), jpeg_tile(8, 8, 0, 0, 0));
    // b is cached and not flagged for refresh, so nothing is submitted.
    post_tile_fetch(b, pipeline);
    EXPECT_EQ(submitted.size(), 1u);
    tile_address due = b;
    due.refresh = true;
    // The same tile flagged for refresh is submitted, bringing the count to 2.
    post_tile_fetch(due, pipeline);
    EXPECT_EQ(submitted.size(), 2u);

    // A job the monitor did not hand to the pool is not recorded.
    submit_ = [](std::shared_ptr<job>, bool) { return 0; };
    const tile_address c = grid(tile_kind::base, 4, 3, 9);
    post_tile_fetch(c, pipeline);
    EXPECT_FALSE(fetch_in_flight(tile_cache_id(c)));
}

class fetch_server_test : public pipeline_db_test {
  protected:
    void SetUp() override {
        pipeline_db_test::SetUp();
        // The server starts before the internet session opens; TearDown closes them in the reverse
        // order.
        port_ = server_.start();
        open_internet_session_with({});
    }
    void TearDown() override {
        close_internet_handles();
        server_.stop();
        pipeline_db_test::TearDown();
    }
    // Runs a fetch job on this thread as the pool would.
    int run_fetch(const tile_address& a, tile_pipeline& p) {
        // The job runs synchronously on the test thread with a fresh listener, and its final state
        // is returned.
        tile_fetch_job j(a, &p);
        progress_listener listener;
        j.run(listener);
        return listener.state();
    }

    sample::resource_set resources_;
    // Members are built in the order they are declared, so resources_ exists before server_ takes
    // it.
    sample::server server_{resources_};
    // Fetch services that name every image after the local server.
    tile_fetch_services local_names() {
        tile_fetch_services services = standard_tile_fetch_services();
        // Every name resolves to the local server's image prefix plus the name, with the name as
        // its id, and resolution always succeeds.
        services.resolve_resource = [this](const std::string&, const std::string& name, std::string& url,
                                           std::string& id) {
            url = server_.image_prefix() + name;
            id = name;
            return true;
        };
        return services;
    }

    int port_ = 0;
};

TEST_F(fetch_server_test, fetched_tile_is_cached_with_its_time_and_decoded) {
    const tile_address a = grid(tile_kind::base, 3, 5, 6);
    const std::string id = tile_cache_id(a);
    // The server stamps the image with 1700000000 Unix seconds.
    resources_.put_image(id, jpeg_tile(2700, 300, 0, 255, 0), 1700000000);
    tile_pipeline pipeline(local_names());
    arrivals got;
    got.attach(pipeline);
    run_fetch(a, pipeline);
    pipeline.wait_idle();
    EXPECT_TRUE(file_cache_contains(id));
    // Unix seconds divided by 86400 plus 2440587.5, the Julian date of the Unix epoch: 19675.9259
    // + 2440587.5 ≈ 2460263.4259.
    EXPECT_DOUBLE_EQ(file_cache_time(id), 1700000000 / 86400.0 + 2440587.5);
    ASSERT_EQ(got.tiles.size(), 1u);
    EXPECT_TRUE(got.tiles[0].decoded());
}

TEST_F(fetch_server_test, reply_without_time_gets_the_fallback_and_a_non_image_is_not_stored) {
    const tile_address a = grid(tile_kind::base, 3, 5, 7);
    // A time of 0 makes the server reply without a time.
    resources_.put_image(tile_cache_id(a), jpeg_tile(16, 16, 0, 0, 9), 0);
    tile_pipeline pipeline(local_names());
    const double midnight = tile_time_fallback();
    // Julian dates ending in .5 fall at midnight UTC, and the checks below place this one within
    // the last day.
    EXPECT_EQ(midnight, std::floor(midnight) + 0.5) << "a midnight UTC";
    EXPECT_LE(midnight, julian_now());
    EXPECT_GT(midnight, julian_now() - 1);
    // A fixed fallback makes the stored time checkable.
    set_tile_time_fallback(2460100.5);
    arrivals got;
    got.attach(pipeline);
    run_fetch(a, pipeline);
    pipeline.wait_idle();
    EXPECT_DOUBLE_EQ(file_cache_time(tile_cache_id(a)), 2460100.5);

    const tile_address b = grid(tile_kind::base, 3, 5, 8);
    // An HTML body served as the image.
    resources_.put_image(tile_cache_id(b), "<html>busy</html>", 1700000000);
    run_fetch(b, pipeline);
    pipeline.wait_idle();
    EXPECT_FALSE(file_cache_contains(tile_cache_id(b)));
    // The rejected reply is neither stored nor left recorded as in flight.
    EXPECT_FALSE(fetch_in_flight(tile_cache_id(b)));
}

TEST_F(fetch_server_test, a_reply_that_is_no_image_shows_the_unavailable_notice_for_ten_seconds) {
    // The test runs on a headless loop and puts back the previous loop at the end.
    headless_loop loop(true);
    ui_loop* previous = current_ui_loop();
    set_current_ui_loop(&loop);
    std::vector<std::string> notices;
    store_hooks_kept kept;
    // Each notice is recorded as its text plus its duration in whole seconds.
    test_store_services().post_status_message = [&](const std::string& text, double seconds) {
        notices.push_back(text + " for " + std::to_string(static_cast<int>(seconds)));
    };
    struct reply_case {
        const char* what;
        std::string body;
        bool notice;
    };
    const reply_case cases[] = {
        {"an error page", "<html>busy</html>", true},
        {"an image", jpeg_tile(16, 16, 0, 0, 9), false},
        {"an empty body", "", true},
    };
    thread_pool::instance();  // running, as it always is when tiles are fetched
    tile_pipeline pipeline(local_names());
    int row = 10;
    for (const auto& c : cases) {
        // Rows 10, 11 and 12 give each case its own cache id.
        const tile_address a = grid(tile_kind::base, 3, 5, row++);
        resources_.put_image(tile_cache_id(a), c.body, 1700000000);
        notices.clear();
        run_fetch(a, pipeline);
        pipeline.wait_idle();
        // Finished jobs are run here, so any notice they post is in place before the check.
        thread_pool::instance().run_done_jobs();
        const std::vector<std::string> expected =
            c.notice ? std::vector<std::string>{"unavailable: " + tile_cache_id(a) + " for 10"}
                     : std::vector<std::string>{};
        EXPECT_EQ(notices, expected) << c.what;
    }
    // The pool and the monitor are destroyed while the headless loop is still current, and only
    // then is the previous loop restored.
    destroy_thread_pool();
    connection_monitor::destroy_instance();
    set_current_ui_loop(previous);
}

TEST_F(fetch_server_test, history_list_is_stored_without_an_image_check_and_delivered_bare) {
    // The links table gives the history list its file name, and load_links reads it in.
    db::get_connection().exec("insert into links (id, value) values ('cloud_hist_list', 'cloud_hist.xml')");
    load_links();
    const tile_address list(tile_kind::clouds, "cloud_hist.xml");
    resources_.put_image("cloud_hist.xml", "<cloud_hist><cloud id=\"2460001_5.jpg\"/></cloud_hist>",
                         1700000000);
    tile_pipeline pipeline(local_names());
    arrivals got;
    got.attach(pipeline);
    run_fetch(list, pipeline);
    pipeline.wait_idle();
    ASSERT_EQ(got.tiles.size(), 1u);
    // The list is delivered bare, with no image data, although its file is now cached.
    EXPECT_FALSE(got.tiles[0].has_data());
    EXPECT_TRUE(file_cache_contains("cloud_hist.xml"));
}

}  // namespace

namespace {

// A near-real-time tile is fetched again whenever its band asks, but the server sends it only when its copy
// is newer than the cached one; tiles that do not refresh never ask conditionally.
TEST_F(fetch_server_test, refreshing_tiles_ask_only_for_a_newer_copy) {
    tile_address nrt = grid(tile_kind::near_real_time, 3, 2, 6);
    nrt.refresh = true;
    const std::string id = tile_cache_id(nrt);
    // The second copy is stamped one hour, 3600 seconds, after the first.
    const std::time_t first = 1700000000, second = 1700003600;
    resources_.put_image(id, jpeg_tile(2700, 300, 0, 255, 0), first);
    tile_pipeline pipeline(local_names());
    arrivals got;
    got.attach(pipeline);
    auto last_request = [&] {
        const auto all = server_.requests();
        // When no request has been recorded, an empty record stands in, so the header lookup
        // yields "".
        return all.empty() ? sample::request_record{} : all.back();
    };
    auto header = [](const sample::request_record& r, const std::string& name) {
        for (const auto& [key, value] : r.headers)
            if (key == name) return value;
        return std::string();
    };

    run_fetch(nrt, pipeline);
    pipeline.wait_idle();
    // The first fetch finds nothing cached, so it sends no condition.
    EXPECT_EQ(header(last_request(), "If-Modified-Since"), "") << "nothing cached yet";
    EXPECT_DOUBLE_EQ(file_cache_time(id), first / 86400.0 + 2440587.5);
    ASSERT_EQ(got.tiles.size(), 1u);

    run_fetch(nrt, pipeline);
    pipeline.wait_idle();
    // HTTP dates carry whole seconds, so the time sent is compared against the cached time within
    // one second.
    EXPECT_NEAR(static_cast<double>(sample::parse_http_time(header(last_request(), "If-Modified-Since"))),
                static_cast<double>(first), 1.0);
    EXPECT_EQ(last_request().status, 304);
    // The 304 reply adds no arrival.
    EXPECT_EQ(got.tiles.size(), 1u) << "an unchanged tile is not decoded again";

    resources_.put_image(id, jpeg_tile(2700, 300, 255, 0, 0), second);
    run_fetch(nrt, pipeline);
    pipeline.wait_idle();
    // The newer copy comes back in full, replaces the cache time and is delivered again.
    EXPECT_NE(last_request().status, 304);
    EXPECT_DOUBLE_EQ(file_cache_time(id), second / 86400.0 + 2440587.5);
    EXPECT_EQ(got.tiles.size(), 2u) << "the newer copy is stored and shown";

    tile_address plain = nrt;
    plain.refresh = false;
    // With refresh off, the job asks without a condition and gets the tile again, although a copy
    // is cached.
    run_fetch(plain, pipeline);
    pipeline.wait_idle();
    EXPECT_EQ(header(last_request(), "If-Modified-Since"), "");
    EXPECT_EQ(got.tiles.size(), 3u);
}

}  // namespace
