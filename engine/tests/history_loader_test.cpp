// History loaders: list parsing, which frames are kept, pruned and requested, the double-buffered cycle on
// the loader thread, and frames that must not reach the buffers.
#include "engine/history_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/tests/border_rings.h"
#include "engine/tests/view_state_kept.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "imaging/offscreen_image.h"
#include "platform/tests/media_fixtures.h"
#include "platform/tests/temp_tree.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

// The parser collects the id attribute of each element at the given path into a set: elements at
// other paths are skipped, an element without id adds the empty string, ids read before the XML
// breaks off are kept, and a document with another root adds nothing.
TEST(hist_parser_test, ids_at_the_path_and_what_came_before_a_break) {
    struct parse_case {
        const char* what;
        std::string xml;
        std::set<std::string> ids;
    };
    // The ids are compared as sets, so the first case may list a.jpg before b.jpg although the XML
    // gives them the other way round.
    const std::vector<parse_case> cases = {
        {"two frames, other content ignored",
         "<cloud_hist><cloud id=\"b.jpg\"/><x id=\"no\"/><cloud id=\"a.jpg\">t</cloud></cloud_hist>",
         {"a.jpg", "b.jpg"}},
        {"an element without id gives the empty id", "<cloud_hist><cloud/></cloud_hist>", {""}},
        {"broken after the first frame", "<cloud_hist><cloud id=\"a.jpg\"/><cloud id=", {"a.jpg"}},
        {"another document", "<sst_hist><sst id=\"sst_1.png\"/></sst_hist>", {}},
    };
    // One parser is reused for every case, so the test relies on a parse leaving nothing behind
    // that changes the next one.
    hist_parser parse("cloud_hist/cloud");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.xml);
        // A fresh set per case, so ids from an earlier case cannot leak into this one's result.
        std::set<std::string> ids;
        parse(in, ids);
        EXPECT_EQ(ids, c.ids);
    }
}

// The cases expect a frame name to be digits, an underscore, digits, a dot and an extension: a
// missing part on either side of the underscore, a missing dot or an empty extension all fail, as
// does a tile name with letters in front.
TEST(hist_parser_test, julian_frame_names) {
    struct name_case {
        const char* id;
        bool frame;
    };
    for (auto c : std::vector<name_case>{{"2460001_5.jpg", true},
                                         {"2459999_25.jpg", true},
                                         {"2450001_5.jpg", true},
                                         {"mv3_001_01.jpg", false},
                                         {"cloud_hist.xml", false},
                                         {"_5.jpg", false},
                                         {"2460001_.jpg", false},
                                         {"2460001_5", false},
                                         {"2460001_5.", false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_julian_frame_name(c.id), c.frame);
    }
}

// Each test gets a temporary database with the schema created on the default connection, and an
// animator over two caller-owned image buffers whose tile requests are recorded instead of
// fetched.
class history_test : public ::testing::Test {
  protected:
    void SetUp() override { create_schema(db::get_connection()); }
    void TearDown() override {
        // The animator goes first: its loader thread holds a connection of its own, which must be
        // gone before all connections are closed.
        animator_.reset();
        db::close_all_connections();
    }
    // Builds a JPEG of the given size whose pixels all carry one grey value and returns its bytes
    // as a string for the cache.
    static std::string grey_jpeg(int width, int height, std::uint8_t value) {
        auto bytes = fixtures::jpeg(
            width, height, 1, [&](int, int, std::uint8_t* px) { px[0] = value; }, 100);
        return std::string(bytes.begin(), bytes.end());
    }
    // Every entry gets the same stamp, so no test depends on the age of a cached file.
    static void cache(const std::string& id, const std::string& bytes) {
        std::istringstream in(bytes);
        file_cache_put(id, 2460000.5, in);
    }
    // Builds a list document in the shape the "cloud_hist/cloud" parser reads.
    static std::string list_of(const std::vector<std::string>& ids) {
        std::string xml = "<cloud_hist>";
        for (const auto& id : ids)
            xml += "<cloud id=\"" + id + "\"/>";
        return xml + "</cloud_hist>";
    }
    // The span is read through a lambda on each call, so a test could change span_ after the
    // animator exists.
    void make_animator(int span) {
        span_ = span;
        animator_ = std::make_unique<history_animator>(
            tile_kind::clouds, [this] { return span_; }, buffer0_, buffer1_, "cloud_hist.xml",
            hist_parser("cloud_hist/cloud"), is_julian_frame_name, 0);
        animator_->request_tile = [this](const tile_address& a) { requested_.push_back(a.name); };
    }
    // Waits for the loader thread to finish a frame (or gives up after a generous while).
    int take(bool& last, std::string& id) {
        // Polls up to 2000 times with 2 ms pauses, about four seconds, because take_frame answers
        // -1 until the loader has filled a buffer.
        for (int i = 0; i < 2000; ++i) {
            int index = animator_->take_frame(last, id);
            if (index >= 0) return index;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }
    static std::uint8_t first_texel(const offscreen_image& image) { return image.pixels()[0]; }
    // JPEG is lossy, so the expected texel comes from decoding the same bytes rather than from the
    // grey value that went in.
    static std::uint8_t texel_of(const std::string& jpeg) {
        offscreen_image ref;
        EXPECT_TRUE(
            ref.load_bytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), "jpg", 0));
        return ref.pixels()[0];
    }

    test_support::temp_database database_;
    // The animator keeps these two buffers; declared before animator_, they outlive it.
    offscreen_image buffer0_, buffer1_;
    int span_ = 3;
    std::unique_ptr<history_animator> animator_;
    std::vector<std::string> requested_;
};

// Ten listed frames end in 0 to 9 and a span of 3 keeps the newest three, 9, 8 and 7: the cached 9
// and 7 become wanted, the uncached 8 is requested, the cached 2 is listed so it stays, the
// unlisted old frame is removed and the non-frame name is left alone.
TEST_F(history_test, list_keeps_the_newest_frames_prunes_the_unlisted_and_requests_the_missing) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back("246000" + std::to_string(i) + "_5.jpg");
    cache("cloud_hist.xml", list_of(ids));
    cache(ids[9], grey_jpeg(8, 4, 10));
    cache(ids[7], grey_jpeg(8, 4, 10));
    cache(ids[2], grey_jpeg(8, 4, 10));
    cache("2459000_5.jpg", grey_jpeg(8, 4, 10));  // an old frame no longer listed
    cache("mv3_001_01.jpg", "tile");              // not a frame
    make_animator(3);
    animator_->frame_arrived("cloud_hist.xml");
    EXPECT_EQ(animator_->wanted(), (std::set<std::string>{ids[9], ids[7]}));
    EXPECT_EQ(requested_, std::vector<std::string>{ids[8]});
    EXPECT_FALSE(file_cache_contains("2459000_5.jpg"));
    EXPECT_TRUE(file_cache_contains("mv3_001_01.jpg"));
    EXPECT_TRUE(file_cache_contains(ids[2])) << "listed frames stay cached";
}

// A broken list yields no ids, and with no ids nothing is treated as unlisted, so a bad download
// cannot empty the cache.
TEST_F(history_test, a_list_that_names_nothing_prunes_nothing) {
    cache("cloud_hist.xml", "<cloud_hist><cloud id=");
    cache("2460001_5.jpg", grey_jpeg(8, 4, 10));
    make_animator(3);
    animator_->frame_arrived("cloud_hist.xml");
    EXPECT_TRUE(file_cache_contains("2460001_5.jpg"));
    EXPECT_TRUE(animator_->wanted().empty());
}

// The loader fills buffers 0 and 1 in turn, frames go from oldest to newest and wrap, and only the
// newest frame comes with last set.
TEST_F(history_test, three_frames_cycle_in_order_and_a_fourth_replaces_the_oldest) {
    const std::vector<std::string> ids = {"2460001_5.jpg", "2460002_5.jpg", "2460003_5.jpg", "2460004_5.jpg"};
    const std::vector<std::uint8_t> greys = {30, 90, 150, 210};
    for (std::size_t i = 0; i < 3; ++i)
        cache(ids[i], grey_jpeg(8, 4, greys[i]));
    cache("cloud_hist.xml", list_of({ids[0], ids[1], ids[2]}));
    make_animator(3);
    animator_->start();
    animator_->frame_arrived("cloud_hist.xml");

    struct step {
        int buffer;
        std::size_t frame;
        bool last;
    };
    auto expect_cycle = [&](const std::vector<step>& steps) {
        for (const step& s : steps) {
            bool last = false;
            std::string id;
            const int index = take(last, id);
            SCOPED_TRACE(ids[s.frame]);
            ASSERT_EQ(index, s.buffer);
            EXPECT_EQ(id, ids[s.frame]);
            EXPECT_EQ(last, s.last);
            EXPECT_EQ(first_texel(index == 0 ? buffer0_ : buffer1_),
                      texel_of(grey_jpeg(8, 4, greys[s.frame])));
        }
    };
    // Traced: frame 0 into buffer 0, frame 1 into 1, frame 2 into 0 with last, then the wrap to
    // frame 0 into buffer 1.
    expect_cycle({{0, 0, false}, {1, 1, false}, {0, 2, true}, {1, 0, false}});
    // The buffers' pixel addresses are kept to check that a new list does not reallocate them.
    const std::uint8_t* pixels0 = buffer0_.pixels();
    const std::uint8_t* pixels1 = buffer1_.pixels();

    // The list now names frames 2 to 4: frame 1 leaves the cache and the cycle. The cycle goes on after the
    // frame loaded last, so where it resumes depends on whether the loader had already read ahead.
    cache(ids[3], grey_jpeg(8, 4, greys[3]));
    std::istringstream list(list_of({ids[1], ids[2], ids[3]}));
    file_cache_put("cloud_hist.xml", 2460000.5, list);
    animator_->frame_arrived("cloud_hist.xml");
    // The first frame is no longer listed, so the new list prunes it from the cache.
    EXPECT_FALSE(file_cache_contains(ids[0]));
    std::vector<std::size_t> seen;
    for (int i = 0; i < 4; ++i) {
        bool last = false;
        std::string id;
        const int index = take(last, id);
        // The alternation carries on across the list change: four takes ended on buffer 1, so the
        // next uses buffer 0.
        ASSERT_EQ(index, i % 2);
        const std::size_t frame =
            static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        ASSERT_GE(frame, 1u);
        ASSERT_LT(frame, 4u);
        EXPECT_EQ(last, frame == 3);
        EXPECT_EQ(first_texel(index == 0 ? buffer0_ : buffer1_), texel_of(grey_jpeg(8, 4, greys[frame])));
        if (!seen.empty()) {
            // With the first frame gone, the frame after 3 is 1.
            EXPECT_EQ(frame, seen.back() == 3 ? 1 : seen.back() + 1) << "ascending, then wrapping";
        }
        seen.push_back(frame);
    }
    EXPECT_EQ(buffer0_.pixels(), pixels0) << "rows bound to the buffers must stay valid";
    EXPECT_EQ(buffer1_.pixels(), pixels1);
}

TEST_F(history_test, frames_unlike_the_first_or_undecodable_are_dropped_and_the_next_one_tried) {
    const std::string good = "2460001_5.jpg", wide = "2460002_5.jpg", broken = "2460003_5.jpg";
    cache(good, grey_jpeg(8, 4, 40));
    cache(wide, grey_jpeg(16, 4, 40));
    cache(broken, "not a picture");
    make_animator(3);
    animator_->frame_arrived(good);
    animator_->frame_arrived(wide);
    animator_->frame_arrived(broken);
    animator_->start();
    // Starting true checks that the first take really writes false.
    bool last = true;
    std::string id;
    ASSERT_EQ(take(last, id), 0);
    EXPECT_EQ(id, good);
    EXPECT_FALSE(last);
    ASSERT_EQ(take(last, id), 1);
    EXPECT_EQ(id, good);
    EXPECT_TRUE(last) << "one wanted frame is always the last";
    // Width 8 shows that the 16-wide frame never reached a buffer.
    EXPECT_EQ(buffer1_.width(), 8);
    EXPECT_EQ(animator_->wanted(), std::set<std::string>{good});
    EXPECT_TRUE(file_cache_contains(wide)) << "kept, so that it is not downloaded again at every refresh";
    EXPECT_FALSE(file_cache_contains(broken));
}

// A new list must not send the loader into the buffer on screen, whichever of the two that is.
TEST_F(history_test, a_new_list_never_makes_the_loader_write_the_shown_buffer) {
    const std::vector<std::string> ids = {"2460001_5.jpg", "2460002_5.jpg", "2460003_5.jpg"};
    const std::vector<std::uint8_t> greys = {30, 90, 150};
    for (std::size_t i = 0; i < ids.size(); ++i)
        cache(ids[i], grey_jpeg(8, 4, greys[i]));
    cache("cloud_hist.xml", list_of(ids));
    make_animator(3);
    animator_->start();
    animator_->frame_arrived("cloud_hist.xml");
    // The check runs once with each buffer on screen, since the loader's next target differs
    // between the two.
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        bool last = false;
        std::string id;
        int index = -1;
        // Take frames until the one on screen is in the buffer under test.
        for (int i = 0; i < 4 && index != shown; ++i)
            index = take(last, id);
        ASSERT_EQ(index, shown);
        const std::uint8_t on_screen = first_texel(shown == 0 ? buffer0_ : buffer1_);
        animator_->frame_arrived("cloud_hist.xml");  // the list again, as every refresh brings it
        // Yielding gives the loader a chance to act on the list before the buffer is read again;
        // it does not force it to run.
        std::this_thread::yield();
        EXPECT_EQ(first_texel(shown == 0 ? buffer0_ : buffer1_), on_screen);
        // Once taken, the frame on screen changes and the loader may use the other buffer again.
        ASSERT_EQ(take(last, id), 1 - shown) << "the loader wrote into the frame on screen";
    }
}

// The newest frame of the list sets the size: when the server's frames change size, the animation moves to
// the new size instead of freezing, frames of the old size stay cached (never downloaded again), and a
// frame that can't be decoded is not asked for again in this run.
TEST_F(history_test, frames_follow_the_newest_size_and_refused_frames_are_not_fetched_again) {
    // A span of 4 keeps all listed frames: first two 8x4 frames, then a list whose two newest are
    // 16x8 with an undecodable one between.
    const std::string a = "2460001_5.jpg", b = "2460002_5.jpg", broken = "2460003_5.jpg", c = "2460004_5.jpg",
                      d = "2460005_5.jpg";
    cache(a, grey_jpeg(8, 4, 20));
    cache(b, grey_jpeg(8, 4, 40));
    cache("cloud_hist.xml", list_of({a, b}));
    make_animator(4);
    animator_->start();
    animator_->frame_arrived("cloud_hist.xml");
    bool last = false, reshaped = false;
    std::string id;
    ASSERT_GE(take(last, id), 0);
    ASSERT_EQ(buffer0_.width(), 8);

    cache(broken, "not a picture");
    cache(c, grey_jpeg(16, 8, 60));
    cache(d, grey_jpeg(16, 8, 80));
    cache("cloud_hist.xml", list_of({b, broken, c, d}));
    animator_->frame_arrived("cloud_hist.xml");
    std::set<std::string> shown_large;
    int reshapes = 0;
    // Up to 12 takes, stopping once both large frames have been seen in a buffer.
    for (int i = 0; i < 12 && shown_large.size() < 2; ++i) {
        int index = -1;
        // The same polling as take, but also asking whether this frame changed the buffers' size.
        for (int k = 0; k < 2000 && index < 0; ++k) {
            index = animator_->take_frame(last, id, &reshaped);
            if (index < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(index, 0);
        reshapes += reshaped ? 1 : 0;
        const offscreen_image& shown = index == 0 ? buffer0_ : buffer1_;
        if (shown.width() == 16) shown_large.insert(id);
    }
    EXPECT_EQ(shown_large, (std::set<std::string>{c, d}));
    // Exactly one reshape: the size moves once to 16x8 and does not flip back for the older 8x4
    // frame.
    EXPECT_EQ(reshapes, 1);
    EXPECT_EQ(buffer0_.width(), 16);
    EXPECT_EQ(buffer1_.width(), 16);
    EXPECT_TRUE(file_cache_contains(b));
    EXPECT_FALSE(file_cache_contains(broken));

    requested_.clear();
    animator_->frame_arrived("cloud_hist.xml");
    // Google Test builds the message only when the check fails, so front() is read only on a
    // non-empty vector; nothing is requested because the frames are cached and the broken one was
    // refused.
    EXPECT_TRUE(requested_.empty()) << requested_.front();
}

// The handle count is taken before the animator exists, so only the loader's own connection is
// measured.
TEST_F(history_test, a_loader_that_ends_leaves_no_connection_open) {
    const std::string file = database_.file();
    const int before = test_support::open_handles_to(file);
    make_animator(3);
    animator_->start();
    // The loader thread opens its connection as it starts.
    bool opened = false;
    // Up to 5000 polls at 2 ms for the loader's connection to appear.
    for (int i = 0; i < 5000 && !opened; ++i) {
        opened = test_support::open_handles_to(file) > before;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(opened);
    // Destroying the animator must have closed the loader's connection by the time it returns.
    animator_.reset();
    EXPECT_EQ(test_support::open_handles_to(file), before);
}

// Without start there is no loader, so nothing is ever ready; the sentinel id shows a failed take
// writes nothing.
TEST_F(history_test, take_frame_without_a_ready_frame_answers_minus_one) {
    make_animator(3);
    bool last = false;
    std::string id = "unchanged";
    EXPECT_EQ(animator_->take_frame(last, id), -1);
    EXPECT_EQ(id, "unchanged");
}

// A sea-temperature frame covers the surface over the sea, so the sea's overlays are burnt into it as it
// loads: a plate border along 5 degrees north, and the night side's shading with the sun over longitude 0.
TEST_F(history_test, a_sea_temperature_frame_carries_the_plate_borders_and_the_shading) {
    view_state_kept view_state;
    // Restores the sun direction when the test leaves, even through a failed assertion.
    struct sun_kept {
        float3 saved = sun_direction.load();
        ~sun_kept() { sun_direction = saved; }
    } sun;
    overlay_flags = overlay::plate_borders | overlay::sun_shading;
    manual_sun = false;
    shadow_darkness_f = 0.5f;
    sun_direction = float3{1, 0, 0};
    // A ring along latitude 5 from longitude -175 to 175, the plate border the frame should carry.
    std::istringstream ring(ring_blob({-175, 5, 175, 5}));
    db::get_connection().execute("insert into borders (type, minlat, maxlat, ring) values (2, -90, 90, ?)",
                                 std::make_tuple(std::ref(ring)));
    // 36 x 18 texels over the whole globe, ten degrees each: 5 degrees north is row 8, longitude 0 column 18.
    cache("sst_2460001_5.jpg", grey_jpeg(36, 18, 128));
    animator_ = std::make_unique<history_animator>(
        tile_kind::sst, [] { return 1; }, buffer0_, buffer1_, "sst_hist.xml", hist_parser("sst_hist/sst"),
        is_julian_frame_name, 16);
    animator_->start();
    animator_->frame_arrived("sst_2460001_5.jpg");
    bool last = false;
    std::string id;
    ASSERT_EQ(take(last, id), 0);
    ASSERT_EQ(buffer0_.depth(), 16);
    // Reads a texel as a big-endian 16-bit word with 5-bit channels at bits 10, 5 and 0.
    auto word = [&](int x, int y) {
        const std::uint8_t* p = buffer0_.pixels() + y * buffer0_.row_bytes() + 2 * x;
        return (p[0] << 8) | p[1];
    };
    // Red counts only when it exceeds green by more than 4, so the grey sea, lit or shaded, never
    // counts.
    auto red = [](int w) { return ((w >> 10) & 31) > ((w >> 5) & 31) + 4; };  // the border's red, lit or not
    int red_on_the_line = 0, red_off_it = 0;
    // Row 8 holds the border; row 3 covers 60 to 50 degrees north, far from it.
    for (int x = 0; x < buffer0_.width(); ++x) {
        red_on_the_line += red(word(x, 8));
        red_off_it += red(word(x, 3));
    }
    // At least 30 of the 36 columns along the border's row are red.
    EXPECT_GE(red_on_the_line, 30);
    EXPECT_EQ(red_off_it, 0);
    // Column 18 sits under the sun at longitude 0 and column 0 at -180 on the night side; the low
    // 5 bits are compared.
    const int day = word(18, 3) & 31, night = word(0, 3) & 31;
    // A day value above 10 keeps halving large enough to tell apart from no shading at all.
    EXPECT_GT(day, 10);
    EXPECT_EQ(night, day / 2) << "the side away from the sun at half its brightness";
}

TEST_F(history_test, format_comes_from_the_first_id) {
    // The id without a dot becomes the whole format; a frame of that "format" decodes as JPEG.
    cache("2460001", grey_jpeg(8, 4, 40));
    // A span of 1 is enough, as only one frame exists.
    make_animator(1);
    animator_->start();
    animator_->frame_arrived("2460001");
    bool last = false;
    std::string id;
    EXPECT_EQ(take(last, id), 0);
    EXPECT_EQ(id, "2460001");
}

}  // namespace
