// The real globe rendered headless from the sample server: a fresh database filled from the earth-data
// package, tiles fetched through the connection monitor and the thread pool, decoded and overlaid on the
// pipeline threads, bound on arrival; views at level 3 and level 9 saved as PNG and checked against the
// served tiles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/globe.h"
#include "engine/tests/display_switches.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_fetch.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "imaging/offscreen_image.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/connection_monitor.h"
#include "store/earth_data.h"
#include "store/local_store.h"
#include "store/server_session.h"
#include "test_support/globe_services.h"
#include "test_support/sample_site.h"
#include "test_support/temp_database.h"

namespace {

using namespace std::chrono_literals;

constexpr int view_width = 1024;
constexpr int view_height = 768;
constexpr double deg = 3.14159265358979323846 / 180;

class end_to_end : public sample_site_test {
  protected:
    void SetUp() override {
        // The previous UI loop is kept so that TearDown can restore it for later tests.
        previous_loop_ = current_ui_loop();
        set_current_ui_loop(&loop_);
        open_site_database();
        test_support::start_globe_services();
        // Only country borders are overlaid, which the level-3 border count below depends on.
        overlay_flags = overlay::country_borders;
        // Fetch counts left over from earlier tests are cleared, so fetches_in_flight_count starts
        // from this test's own.
        reset_tile_fetches();
    }
    void TearDown() override {
        // The globe, and with it the pipeline it owns, goes before the services stop. The saved UI
        // loop is put back last.
        globe_.reset();
        pipeline_ = nullptr;
        test_support::stop_globe_services();
        reset_tile_fetches();
        set_current_ui_loop(previous_loop_);
    }

    // Renders at full quality, then lets fetches, pipeline and arrivals settle; a few rounds, since sets
    // that received tiles change what the next band update asks for.
    void render_and_settle(double lon, double lat, double altitude) {
        // Rotation and tilt are the negated longitude and latitude in radians; for example,
        // longitude 16.4 gives a rotation of about -0.286.
        const double rotation = -lon * deg, tilt = -lat * deg;
        for (int round = 0; round < 3; ++round) {
            globe_->render(view_width, view_height, tilt, rotation, altitude, 1, rotation_in_turns(rotation));
            // Up to 3000 steps of 100 ms each. The 5 ms real sleep between steps lets the fetch
            // threads make progress, and the loop stops early once no fetch is in flight.
            for (int i = 0; i < 3000; ++i) {
                loop_.advance(100ms);
                if (fetches_in_flight_count() == 0) break;
                std::this_thread::sleep_for(5ms);
            }
            // Waiting for the pipeline to go idle lets decoding and overlaying finish. The next
            // 200 ms advance then runs their arrivals on the loop, so the next round's band update
            // sees the received tiles.
            pipeline_->wait_idle();
            loop_.advance(200ms);
        }
        // One more render after the last round, so that the view is built from the tiles delivered
        // last.
        globe_->render(view_width, view_height, tilt, rotation, altitude, 1, rotation_in_turns(rotation));
    }

    // The highest altitude (to a factor of 0.9) at which the view needs the level.
    double altitude_for_level(int level, double lon, double lat) {
        const double rotation = -lon * deg, tilt = -lat * deg;
        // The altitude shrinks from 1600 by a factor of 0.9 per step. The first altitude whose
        // chosen level reaches the wanted one is returned, and 0.6 is the fallback when none does.
        for (double a = 1600; a > 0.6; a *= 0.9) {
            globe_->render(view_width, view_height, tilt, rotation, a, 8, rotation_in_turns(rotation));
            visible_range range;
            // choose_level reads the state left by the render just above, so the render must come
            // first.
            if (globe_->choose_level(range) >= level) return a;
        }
        return 0.6;
    }

    // The view composed into a 16-bit image, saved as PNG beside the build.
    void draw_and_save(offscreen_image& view, const std::string& name) {
        // The view starts as a blank black 16-bit image, and the port reads its bytes as 16-bit
        // words.
        view.create_blank({view_width, view_height}, 16, {0, 0, 0});
        pixel_port port{reinterpret_cast<std::uint16_t*>(view.pixels()), view.row_bytes(), view_width,
                        view_height};
        globe_->draw(port, globe_->rotation_turns());
        const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/" + name;
        // Removing any old file first means the existence check can only pass because this export
        // wrote it.
        std::filesystem::remove(path);
        EXPECT_TRUE(view.export_file(path));
        EXPECT_TRUE(std::filesystem::exists(path));
    }

    static std::uint16_t word_at(const std::uint8_t* base, int row_bytes, int x, int y) {
        // The row offset is widened before the multiply. Each pixel takes two bytes, stored high
        // byte first, so the bytes 0x12 and 0x34 give the word 0x1234.
        const std::uint8_t* p = base + static_cast<std::ptrdiff_t>(y) * row_bytes + 2 * x;
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }

    // The served tile of a type and name, decoded as the pipeline decodes it.
    std::shared_ptr<offscreen_image> served(const std::string& type, const std::string& name) {
        const std::string key = type + "/" + name;
        // Results are cached by type and name. A failed make or decode is stored as null, so it is
        // not retried, and callers skip that sample.
        if (auto it = served_.find(key); it != served_.end()) return it->second;
        auto r = data_->make(type, name);
        auto image = std::make_shared<offscreen_image>();
        if (!r || !image->load_bytes(reinterpret_cast<const std::uint8_t*>(r->body.data()), r->body.size(),
                                     "jpg", 16))
            image.reset();
        served_[key] = image;
        return image;
    }

    // Share of sampled pixels in the middle of the view whose colour is the served tile's texel there (one
    // texel of slack for rounding at the sample's position).
    double match_ratio(const offscreen_image& view, int level, tile_kind kind) {
        int sampled = 0, matched = 0;
        // The sampling covers the middle half of the view, every 37 rows and 41 columns: 11 rows
        // by 13 columns, so at most 143 points.
        for (int py = view_height / 4; py < 3 * view_height / 4; py += 37) {
            for (int px = view_width / 4; px < 3 * view_width / 4; px += 41) {
                double lon = 0, lat = 0;
                if (!globe_->screen_to_latlon(px, py, lon, lat)) continue;
                // At a level there are 2^level columns over 360° and 9·2^(level-1) rows over 180°.
                // Each tile is 2700 by 300 texels, so at level 3 there are 8 columns of 45° and 36
                // rows of 5°, and each texel covers 1/60° either way.
                const double columns = std::ldexp(1.0, level), rows = 9 * std::ldexp(1.0, level - 1);
                const double fx = (lon + 180) / 360 * columns, fy = (90 - lat) / 180 * rows;
                const int column = static_cast<int>(fx), row = static_cast<int>(fy);
                tile_address a(kind, level, column, row, 2700, 300);
                const tile_resource res = tile_resource_of(a);
                auto tile = served(res.type, res.file_name);
                if (!tile) continue;
                ++sampled;
                const int tx = static_cast<int>((fx - column) * 2700),
                          ty = static_cast<int>((fy - row) * 300);
                // The top bit is masked off on both sides, since city marks are burnt into it;
                // only the 15 colour bits are compared.
                const std::uint16_t shown = word_at(view.pixels(), view.row_bytes(), px, py) & 0x7FFF;
                bool found = false;
                // The 3×3 neighbourhood around the texel is searched, skipping positions outside
                // the tile.
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) {
                        const int x = tx + dx, y = ty + dy;
                        if (x < 0 || y < 0 || x >= 2700 || y >= 300) continue;
                        found = (word_at(tile->pixels(), tile->row_bytes(), x, y) & 0x7FFF) == shown;
                    }
                matched += found;
            }
        }
        EXPECT_GT(sampled, 50);
        // An empty sample gives 0 rather than dividing by zero; the expectation above has already
        // failed in that case.
        return sampled ? static_cast<double>(matched) / sampled : 0;
    }

    // Tiles asked of the server more than once, by resource id.
    std::vector<std::string> fetched_twice() const {
        std::map<std::string, int> count;
        for (const auto& r : http_->requests())
            if (r.script == "data_chain.php") {
                auto type = r.params.find("type");
                auto id = r.params.find("resid");
                if (type != r.params.end() && id != r.params.end() && type->second != "package")
                    ++count[id->second];
            }
        std::vector<std::string> twice;
        for (const auto& [id, n] : count)
            if (n > 1) twice.push_back(id);
        return twice;
    }

    // The delivered image of the level's tile holding the place, as the band keeps it.
    const tile_pixels* delivered(int level, double lon, double lat) {
        // These are the same row and column formulas as match_ratio uses. The band for the row
        // holds two slots, and a slot counts only when its column matches and its decoded image
        // exists and is non-null.
        const int row = static_cast<int>((90 - lat) / 180 * 9 * std::ldexp(1.0, level - 1));
        const int column = static_cast<int>((lon + 180) / 360 * std::ldexp(1.0, level));
        tile_band& band = globe_->base_band(level, row);
        for (int i = 0; i < 2; ++i) {
            const tile_image& slot = band.slot(i);
            if (slot.address.column == column && slot.decoded() && *slot.decoded())
                return slot.decoded()->get();
        }
        return nullptr;
    }

    std::map<std::string, std::shared_ptr<offscreen_image>> served_;
    headless_loop loop_{true};
    ui_loop* previous_loop_ = nullptr;
    test_support::temp_database database_{"mirovanta2.db"};
    display_switches_off switches_;
    view_state_kept view_state_;
    std::unique_ptr<globe> globe_;
    // This pointer does not own the pipeline, which belongs to globe_. TearDown therefore clears
    // it when the globe is destroyed.
    tile_pipeline* pipeline_ = nullptr;
};

TEST_F(end_to_end, views_at_level_three_and_nine_show_their_tiles_with_overlays_burnt_in) {
    load_earth_data();
    // The earth-data import must have opened a session and filled the cities table before tiles
    // are asked for. The connection is then marked as up.
    ASSERT_TRUE(has_session());
    ASSERT_GT(db::get_connection().execute("select 1 from cities limit 1"), 0);
    connection_state = conn_connected;

    // A city to look at: the first one of the imported list that lies inside the middle latitudes.
    double city_lat = 0, city_lon = 0;
    {
        db::statement s(db::get_connection());
        s.prepare(
            "select latitude, longitude from cities where latitude between 20 and 55 order by ccode limit 1");
        ASSERT_TRUE(s.fetch(std::tie(city_lat, city_lon)));
    }

    auto pipeline = std::make_unique<tile_pipeline>();
    // The raw pointer is taken before ownership of the pipeline moves into the globe.
    pipeline_ = pipeline.get();
    globe_ = std::make_unique<globe>(std::move(pipeline));
    globe_->flush_pending_tiles();

    // Level 3.
    const double altitude3 = altitude_for_level(3, city_lon, city_lat);
    render_and_settle(city_lon, city_lat, altitude3);
    visible_range range;
    ASSERT_EQ(globe_->choose_level(range), 3);
    offscreen_image view3;
    draw_and_save(view3, "end_to_end_level3.png");
    EXPECT_GT(match_ratio(view3, 3, tile_kind::base), 0.95);

    const tile_pixels* tile3 = delivered(3, city_lon, city_lat);
    ASSERT_NE(tile3, nullptr);
    // Level 3 has 45° columns and 5° rows. Longitude 16.4 and latitude 48.2 give column 4
    // (196.4/45) and row 8 (41.8/5).
    const tile_address a3(tile_kind::base, 3, static_cast<int>((city_lon + 180) / 45),
                          static_cast<int>((90 - city_lat) / 5), 2700, 300);
    auto served3 = served(tile_resource_of(a3).type, tile_resource_of(a3).file_name);
    ASSERT_TRUE(served3);
    int border_texels = 0, city_marks = 0;
    const std::uint16_t border_word = media::pack_555({0x1999, 0x1999, 0x1999});
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 2700; ++x) {
            const std::uint16_t burnt = word_at(tile3->base, tile3->row_bytes, x, y);
            const std::uint16_t plain = word_at(served3->pixels(), served3->row_bytes(), x, y);
            // A border texel counts only where the served tile does not already have the border
            // colour, so the count shows overlay work alone. Texels with the top bit set carry a
            // city mark.
            border_texels += (burnt & 0x7FFF) == border_word && (plain & 0x7FFF) != border_word;
            city_marks += (burnt & 0x8000) != 0;
        }
    EXPECT_GT(border_texels, 0) << "country borders burnt in";
    EXPECT_GT(city_marks, 0) << "city marks burnt in";

    // Level 9.
    const double altitude9 = altitude_for_level(9, city_lon, city_lat);
    render_and_settle(city_lon, city_lat, altitude9);
    ASSERT_EQ(globe_->choose_level(range), 9);
    double centre_lon = 0, centre_lat = 0;
    // At level 9 the view's centre must map to within 0.1° of the city.
    ASSERT_TRUE(globe_->screen_to_latlon(view_width / 2, view_height / 2, centre_lon, centre_lat));
    EXPECT_NEAR(centre_lon, city_lon, 0.1);
    EXPECT_NEAR(centre_lat, city_lat, 0.1);
    offscreen_image view9;
    draw_and_save(view9, "end_to_end_level9.png");
    EXPECT_GT(match_ratio(view9, 9, tile_kind::fine_base), 0.95);
    const tile_pixels* tile9 = delivered(9, city_lon, city_lat);
    ASSERT_NE(tile9, nullptr);
    // Level 9 has 512 columns and 2304 rows. The fractional part scaled by 2700 or 300 gives the
    // texel inside the tile: longitude 16.4 gives fx ≈ 279.32, so cx ≈ 875.
    const double fx = (city_lon + 180) / 360 * 512, fy = (90 - city_lat) / 180 * 2304;
    const int cx = static_cast<int>((fx - std::floor(fx)) * 2700),
              cy = static_cast<int>((fy - std::floor(fy)) * 300);
    bool marked = false;
    // One texel of slack in each direction allows for rounding, as in match_ratio.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (cx + dx >= 0 && cx + dx < 2700 && cy + dy >= 0 && cy + dy < 300)
                marked |= (word_at(tile9->base, tile9->row_bytes, cx + dx, cy + dy) & 0x8000) != 0;
    EXPECT_TRUE(marked) << "the city's texel carries the mark";

    // No tile may have been fetched twice, across both levels and all settle rounds.
    EXPECT_EQ(fetched_twice(), std::vector<std::string>{});
}

}  // namespace
