// The buoy layer over a real database: icons per observation ranked by completeness, its refresh cycle,
// the observation lines in both unit systems, and the pop-up's filling, dragging, resizing and closing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <sstream>

#include "foundation/julian.h"
#include "imaging/panel.h"
#include "layers/tests/ocean_fixture.h"

namespace {

// One buoy_obs row apart from id and time; -999 marks a missing measurement, as the line cases
// show.
struct observation_values {
    int wd;
    double wspd, gst, wvht, baro, atmp, wtmp, dewp, vis;
};

// Helpers write buoys and observations straight into the fixture's database and read drawn pixels
// back from the pop-up's background.
class buoy_test : public ocean_test::fixture {
  protected:
    static void add_buoy(const std::string& id, const std::string& title, const std::string& image,
                         double lat, double lon) {
        exec("insert into buoys (id, title, image, lat, lon) values (?, ?, ?, ?, ?)", id, title, image, lat,
             lon);
    }
    static void add_observation(const std::string& id, double jtime, const observation_values& v) {
        exec(
            "insert into buoy_obs (id, jtime, wd, wspd, gst, wvht, baro, atmp, wtmp, dewp, vis) values (?, "
            "?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?)",
            id, jtime, v.wd, v.wspd, v.gst, v.wvht, v.baro, v.atmp, v.wtmp, v.dewp, v.vis);
    }
    // Copies a box 10 rows high and 60 pixels wide at `at`, stepping rows by row_bytes and pixels
    // by depth / 8 bytes, so two images of one format compare byte by byte.
    static std::vector<std::uint8_t> box_of(const offscreen_image& image, point at) {
        std::vector<std::uint8_t> out;
        const int bytes = image.depth() / 8;
        for (int y = at.y; y < at.y + 10; ++y)
            out.insert(out.end(), image.pixels() + y * image.row_bytes() + bytes * at.x,
                       image.pixels() + y * image.row_bytes() + bytes * (at.x + 60));
        return out;
    }
    static std::vector<std::uint8_t> box_pixels(point at) {
        return box_of(*buoy::popup_instance()->body->background->frames()->frame(0)->source(), at);
    }
    // The background's pixels inside a line's box differ from the pristine artwork's.
    static bool box_written(point at) {
        buoy_popup* popup = buoy::popup_instance();
        if (!popup || !popup->body) return false;
        const auto pristine = popup->body->background->background_copy();
        const auto& frames = popup->body->background->frames();
        // Returns false, not a crash, while the artwork or its frame has not arrived.
        if (!pristine || !frames || frames->count() == 0 || !frames->frame(0)->source()) return false;
        return box_of(*pristine, at) != box_pixels(at);
    }
    // Buoy B1's pop-up opened at `at` in a 640 x 480 view.
    buoy_popup* open_popup_at(point at) {
        // The view is reset to 640 by 480 so the placements below do not depend on earlier tests.
        world_.reset_params(nullptr, {640, 480}, 16);
        bobs_window_pos = at;
        buoy::show_popup("B1");
        return buoy::popup_instance();
    }
};

// Every measurement present.
const observation_values complete{200, 5, 7, 1.5, 1012, 21, 20, 15, 9};

// With every value present the rank is 500; with one or four missing it is 100; with six or all
// missing it is 40. An unknown buoy and a dropped table both fall back to 40.
TEST_F(buoy_test, ranks_follow_how_many_measurements_are_present) {
    struct {
        const char* id;
        observation_values v;
        int rank;
    } cases[] = {
        {"all8", complete, 500},
        {"seven", {-999, 5, 7, 1.5, 1012, 21, 20, 15, 9}, 100},
        {"four", {200, 5, 7, 1.5, -999, -999, -999, -999, 9}, 100},
        {"three", {200, 5, 7, -999, -999, -999, -999, -999, 9}, 40},
        {"none", {-999, -999, -999, -999, -999, -999, -999, -999, -999}, 40},
    };
    // All rows share now_, so only the values decide the rank.
    for (const auto& c : cases)
        add_observation(c.id, now_, c.v);
    for (const auto& c : cases)
        EXPECT_EQ(buoy::completeness_rank(c.id), c.rank) << c.id;
    EXPECT_EQ(buoy::completeness_rank("no-such-buoy"), 40) << "no observation";
    // Dropping the table makes the next query fail, which exercises the database-error path.
    exec("drop table buoy_obs");
    EXPECT_EQ(buoy::completeness_rank("all8"), 40) << "a database error";
}

TEST_F(buoy_test, every_observation_row_gets_an_icon_and_a_refresh_rebuilds_the_layer) {
    // B1's title has non-ASCII bytes, so the tooltip's conversion can be checked.
    add_buoy("B1",
             "Bou\xC3\xA9"
             "e One",
             "b1.jpg", 10, -30);
    add_buoy("B2", "Buoy Two", "", 20, -20);
    add_buoy("B3", "Buoy Three", "", -10, 15);
    // B3 gets two rows and so two icons; B2 gets none and so no icon.
    add_observation("B1", now_, complete);
    add_observation("B3", now_, {-999, 5, 7, 1.5, 1012, 21, 20, 15, 9});
    add_observation("B3", now_ - 0.5, complete);
    show_buoys = true;
    buoy::load_buoys(0);
    ASSERT_EQ(buoy::icon_names().size(), 3u) << "B2 has no observation, B3 two";
    ASSERT_EQ(jobs_.size(), 1u) << "a first delay of 0 refreshes at once";
    // B1's complete observation gives the top rank, 500.
    EXPECT_EQ(entry_range(buoy::icon_names()[0], icon_kind::buoy), 500);
    EXPECT_EQ(entry_listener(buoy::icon_names()[0], icon_kind::buoy)->tooltip(),
              "Bou\xE9"
              "e One")
        << "the title drawn in the tip's own code page";
    // B1 at latitude 10, longitude -30 lands 120 left and 40 above the centre of the fixture's 640
    // by 480 view.
    EXPECT_EQ(place_of(buoy::icon_names()[0]), point(320 - 120, 240 - 40));

    // The pop-up is opened so the test can see the reload close it.
    buoy::show_popup("B1");
    const std::vector<std::string> before = buoy::icon_names();
    // Runs the refresh job's follow-up, which rebuilds a shown layer.
    run_follow_ups();
    EXPECT_EQ(buoy::popup_sprite(), nullptr) << "the reload closes the pop-up";
    ASSERT_EQ(buoy::icon_names().size(), 3u);
    EXPECT_NE(buoy::icon_names(), before) << "icons made anew";
    EXPECT_TRUE(jobs_.empty()) << "the reload's load waits a period before the next refresh";
    // After one period the timer fires again.
    advance(1800);
    EXPECT_EQ(jobs_.size(), 1u) << "the next refresh, one period later";

    // With the layer hidden, the follow-up leaves the icons as they are.
    show_buoys = false;
    const std::vector<std::string> kept = buoy::icon_names();
    run_follow_ups();
    EXPECT_EQ(buoy::icon_names(), kept) << "a hidden layer is not rebuilt";

    buoy::unload_buoys();
    EXPECT_TRUE(buoy::icon_names().empty());
    EXPECT_TRUE(map_icons().empty());
    // A later advance would submit a job if the timer still ran.
    advance(3600);
    EXPECT_TRUE(jobs_.empty()) << "the timer stopped";
}

// One expected line: its index in the result, and its text in imperial and in metric units.
struct line_case {
    const char* what;
    buoy_observation o;
    std::size_t line;
    const char* imperial;
    const char* metric;
};

// A baseline observation with every field at a plain value; set changes the one field a case
// tests.
buoy_observation with(void (*set)(buoy_observation&)) {
    buoy_observation o;
    o.jtime = 2461000;
    o.wd = 0;
    o.wspd = o.gst = 1;
    o.wvht = 1;
    o.baro = 1000;
    o.atmp = o.wtmp = o.dewp = 10;
    o.vis = 5;
    set(o);
    return o;
}

// Worked values: wind 1 gives 2.2 mph or 3.6 km/h; pressure 1013.2 gives 29.92 inHg or 1013 hPa;
// visibility 10 gives 10.0 mi or 16.1 km; waves 2 give 6.6 ft or 2.0 m; -0.5 shows 31 F or 0 C. A
// visibility of 0 and an air temperature of -990 show dashes, as -999 does.
TEST_F(buoy_test, observation_lines_show_dashes_calm_and_both_unit_systems) {
    const line_case cases[] = {
        {"wind calm", with([](buoy_observation& o) { o.wspd = 0; }), 1, "Wind calm", "Wind calm"},
        {"wind missing", with([](buoy_observation& o) { o.wspd = -999; }), 1, "Wind --", "Wind --"},
        {"wind 1 m/s", with([](buoy_observation& o) { o.wspd = 1; }), 1, "Wind 2.2 mph N", "Wind 3.6 km/h N"},
        {"wind from 20", with([](buoy_observation& o) { o.wd = 20; }), 1, "Wind 2.2 mph NNE",
         "Wind 3.6 km/h NNE"},
        {"wind from 220", with([](buoy_observation& o) { o.wd = 220; }), 1, "Wind 2.2 mph SW",
         "Wind 3.6 km/h SW"},
        {"gust calm", with([](buoy_observation& o) { o.gst = 0; }), 2, "Gust 0", "Gust 0"},
        {"gust missing", with([](buoy_observation& o) { o.gst = -999; }), 2, "Gust --", "Gust --"},
        {"gust 10 m/s", with([](buoy_observation& o) { o.gst = 10; }), 2, "Gust 22.4 mph", "Gust 36.0 km/h"},
        {"pressure", with([](buoy_observation& o) { o.baro = 1013.2f; }), 3, "Pressure 29.92 inHg",
         "Pressure 1013 hPa"},
        {"pressure missing", with([](buoy_observation& o) { o.baro = -999; }), 3, "Pressure --",
         "Pressure --"},
        {"visibility 0", with([](buoy_observation& o) { o.vis = 0; }), 4, "Visibility --", "Visibility --"},
        {"visibility missing", with([](buoy_observation& o) { o.vis = -999; }), 4, "Visibility --",
         "Visibility --"},
        {"visibility 10", with([](buoy_observation& o) { o.vis = 10; }), 4, "Visibility 10.0 mi",
         "Visibility 16.1 km"},
        {"air -990", with([](buoy_observation& o) { o.atmp = -990; }), 5, "Air temp --", "Air temp --"},
        {"air -0.5", with([](buoy_observation& o) { o.atmp = -0.5f; }), 5, "Air temp 31 F", "Air temp 0 C"},
        {"air 20", with([](buoy_observation& o) { o.atmp = 20; }), 5, "Air temp 68 F", "Air temp 20 C"},
        {"dew -999", with([](buoy_observation& o) { o.dewp = -999; }), 6, "Dew point --", "Dew point --"},
        {"dew 20", with([](buoy_observation& o) { o.dewp = 20; }), 6, "Dew point 68 F", "Dew point 20 C"},
        {"water -999", with([](buoy_observation& o) { o.wtmp = -999; }), 7, "Water temp --", "Water temp --"},
        {"water -0.5", with([](buoy_observation& o) { o.wtmp = -0.5f; }), 7, "Water temp 31 F",
         "Water temp 0 C"},
        {"waves missing", with([](buoy_observation& o) { o.wvht = -999; }), 8, "Wave height --",
         "Wave height --"},
        {"waves 2 m", with([](buoy_observation& o) { o.wvht = 2; }), 8, "Wave height 6.6 ft",
         "Wave height 2.0 m"},
        {"time unknown", with([](buoy_observation& o) { o.jtime = 0; }), 0, "--", "--"},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop.
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buoy_observation_lines(c.o, false).at(c.line).text, c.imperial);
        EXPECT_EQ(buoy_observation_lines(c.o, true).at(c.line).text, c.metric);
    }
    const point boxes[] = {{60, 79},  {60, 20},  {60, 34},  {60, 48}, {60, 62},
                           {175, 20}, {175, 34}, {175, 48}, {175, 62}};
    const auto lines = buoy_observation_lines(buoy_observation(), true);
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].at, boxes[i]) << i;
}

// An all-zero observation: zero time, pressure and visibility show dashes, zero wind is calm, and
// zero temperatures are 32 F or 0 C.
TEST_F(buoy_test, a_buoy_without_observation_shows_the_all_zero_lines) {
    const std::vector<std::string> imperial = {"--",
                                               "Wind calm",
                                               "Gust 0",
                                               "Pressure --",
                                               "Visibility --",
                                               "Air temp 32 F",
                                               "Dew point 32 F",
                                               "Water temp 32 F",
                                               "Wave height 0.0 ft"};
    const std::vector<std::string> metric_lines = {
        "--",           "Wind calm",     "Gust 0",         "Pressure --",      "Visibility --",
        "Air temp 0 C", "Dew point 0 C", "Water temp 0 C", "Wave height 0.0 m"};
    std::vector<std::string> got_imperial, got_metric;
    for (const auto& l : buoy_observation_lines(buoy_observation(), false))
        got_imperial.push_back(l.text);
    for (const auto& l : buoy_observation_lines(buoy_observation(), true))
        got_metric.push_back(l.text);
    EXPECT_EQ(got_imperial, imperial);
    EXPECT_EQ(got_metric, metric_lines);
}

TEST_F(buoy_test, the_time_line_is_the_local_twelve_hour_clock) {
    // TZ is saved and set to UTC so the local clock equals the UTC time given to julian_day;
    // EXPECT rather than ASSERT lets the restore at the end run even after a failure.
    const char* saved = getenv("TZ");
    const std::string saved_tz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the new TZ.
    tzset();
    buoy_observation o;
    o.jtime = julian_day(2026, 12, 12, 13, 5, 0);
    // 13:05 reads as 1:05 pm, and hour 0 as 12 am.
    EXPECT_EQ(buoy_observation_lines(o, true).at(0).text, "1:05 pm");
    o.jtime = julian_day(2026, 12, 12, 0, 30, 0);
    EXPECT_EQ(buoy_observation_lines(o, false).at(0).text, "12:30 am");
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(buoy_test, the_popup_shows_the_buoy_its_photo_and_its_lines_in_the_chosen_units) {
    add_buoy("B1",
             "Bou\xC3\xA9"
             "e One",
             "b1.jpg", 10, -30);
    add_buoy("B2", "Buoy Two", "", 20, -20);
    add_observation("B1", now_, complete);
    // The pop-up opens at the remembered bobs_window_pos.
    bobs_window_pos = point(370, 100);
    buoy::show_popup("B1");
    buoy_popup* popup = buoy::popup_instance();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->body, nullptr);
    EXPECT_EQ(buoy::selected_id(), "B1");
    EXPECT_EQ(popup->body->title_link->text,
              "Bou\xE9"
              "e One");
    // The title links to a page built from the buoy id.
    EXPECT_EQ(popup->body->title_link->url, "http://127.0.0.1/buoys/B1");
    // The photo is fetched from the buoys folder under the image prefix.
    EXPECT_NE(std::find(fetched_.begin(), fetched_.end(), image_prefix() + "buoys/b1.jpg"), fetched_.end());
    // Placement: strip at the remembered point, button inside it, body beside it.
    EXPECT_EQ(popup->title_strip->base_position(), point(370, 100));
    // From the strip at (370, 100), the offsets are: close button +2,+2, background +13,0, photo
    // +16,+16, title link +16,+1.
    EXPECT_EQ(buoy::popup_sprite()->position(), point(372, 102));
    EXPECT_EQ(popup->body->background->position(), point(383, 100));
    EXPECT_EQ(popup->body->photo->position(), point(386, 116));
    EXPECT_EQ(popup->body->title_link->position(), point(386, 101));
    EXPECT_EQ(popup->title_strip->current_frame(), 1);
    // Five of the nine line boxes, all drawn from the complete observation.
    for (point box : {point(60, 79), point(60, 20), point(60, 48), point(175, 20), point(175, 62)})
        EXPECT_TRUE(box_written(box)) << box.x << "," << box.y;
    const auto imperial_wind = box_pixels({60, 20});

    // Switching units and refreshing redraws the same pop-up, so the wind box's pixels must
    // change.
    metric = true;
    buoy::refresh_popup();
    EXPECT_EQ(buoy::popup_instance(), popup) << "the same pop-up is filled again";
    EXPECT_NE(box_pixels({60, 20}), imperial_wind) << "the wind line is drawn again in km/h";

    // Showing another buoy refills the pop-up already open.
    buoy::show_popup("B2");
    EXPECT_EQ(popup->body->title_link->text, "Buoy Two");
    EXPECT_NE(std::find(fetched_.begin(), fetched_.end(), image_prefix() + "buoys/no_image.jpg"),
              fetched_.end())
        << "an empty photo name shows no_image.jpg";

    // An unknown id leaves the title and link empty while the pop-up stays open.
    buoy::show_popup("nobody");
    EXPECT_EQ(popup->body->title_link->text, "");
    EXPECT_EQ(popup->body->title_link->url, "");

    // The close button closes the pop-up once its press has been handled.
    buoy::popup_sprite()->mouse_down(buoy::popup_sprite()->position());
    // The press alone does not close it; advancing the clock by 0.05 does, and clears the
    // selection too.
    EXPECT_NE(buoy::popup_sprite(), nullptr);
    advance(0.05);
    EXPECT_EQ(buoy::popup_sprite(), nullptr);
    EXPECT_EQ(buoy::selected_id(), "");
    metric = false;
    buoy::refresh_popup();
    EXPECT_EQ(buoy::popup_sprite(), nullptr) << "a units switch opens nothing";
}

// The artwork is downloaded on a buoy's first opening: the observation read at the opening shows as soon as
// the artwork comes, without another click.
TEST_F(buoy_test, artwork_that_comes_after_the_opening_shows_the_observation_at_once) {
    add_buoy("B1", "Buoy One", "b1.jpg", 10, -30);
    add_observation("B1", now_, complete);
    bobs_window_pos = point(410, 100);
    // The artwork is taken out of the cache, with its bytes kept in served, so the opening must
    // download it.
    const std::string art = image_url("buoy_wind");
    std::ostringstream served;
    ASSERT_TRUE(file_cache_get(art, served)) << art;
    file_cache_remove(art);
    std::shared_ptr<callback> arrival;
    // The hook keeps the artwork's arrival listener instead of answering.
    set_image_fetch_hook([&](const std::string& url, const std::string&, std::shared_ptr<callback> listener,
                             std::shared_ptr<callback>, double) {
        if (url == art) arrival = std::move(listener);
    });
    buoy::show_popup("B1");
    ASSERT_TRUE(arrival) << "the pop-up's artwork was not downloaded";
    // Before the artwork arrives there is no pristine copy to draw on.
    ASSERT_EQ(buoy::popup_instance()->body->background->background_copy(), nullptr);

    std::istringstream in(served.str());
    // The saved bytes go back into the cache before the listener is called, so the arrival finds
    // the artwork.
    file_cache_put(art, 2460000.0, in);
    arrival->invoke();
    // Waits up to 2 seconds, in steps of 0.1, for the artwork to load.
    for (int i = 0; i < 20 && !buoy::popup_instance()->body->background->background_copy(); ++i)
        advance(0.1);
    ASSERT_NE(buoy::popup_instance()->body->background->background_copy(), nullptr) << "no artwork came";
    for (point box : {point(60, 79), point(60, 20), point(60, 34), point(60, 48), point(60, 62),
                      point(175, 20), point(175, 34), point(175, 48), point(175, 62)})
        EXPECT_TRUE(box_written(box)) << "no line drawn at " << box.x << "," << box.y;
    // The hook is cleared so later tests fetch normally.
    set_image_fetch_hook(nullptr);
}

TEST_F(buoy_test, dragging_the_title_strip_past_the_edge_leaves_it_inside_the_view) {
    bobs_window_pos = point(100, 100);
    buoy::show_popup("B1");
    buoy_popup* popup = buoy::popup_instance();
    ASSERT_NE(popup, nullptr);
    sprite* strip = popup->title_strip;
    // The strip is grabbed 5,5 inside its corner; the drag keeps that offset, so a drag to (400,
    // 300) puts it at (395, 295).
    strip->mouse_down({105, 105});
    strip->mouse_drag({400, 300});
    EXPECT_EQ(bobs_window_pos, point(395, 295));
    // A drag past the corner ends, after the drop, at (620, 450): the 640 by 480 view less 20 by
    // 30, with the other parts following.
    strip->mouse_drag({900, 700});
    strip->mouse_up({900, 700});
    EXPECT_EQ(strip->base_position(), point(640 - 20, 480 - 30));
    EXPECT_EQ(bobs_window_pos, point(620, 450));
    EXPECT_EQ(buoy::popup_sprite()->position(), point(622, 452)) << "the parts moved together";
    EXPECT_EQ(popup->body->background->position(), point(633, 450));
}

// A pop-up wholly in the view stays wholly in it through a shrink in one step and a grow back, however the
// shrink moved it across the middle of the view.
TEST_F(buoy_test, a_popup_wholly_inside_stays_so_through_a_shrink_and_a_grow) {
    // Three openings, on either side of the view's middle.
    for (const point at : {point{250, 100}, point{370, 300}, point{20, 330}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        buoy_popup* popup = open_popup_at(at);
        ASSERT_NE(popup, nullptr);
        const std::vector<sprite*> sprites = {popup->title_strip, popup->body->background,
                                              popup->body->photo};
        // The same size, a shrink to 330 by 250, back again, then a larger view; each drawn
        // rectangle, position plus offset, must lie inside.
        for (const point view : {point{640, 480}, point{330, 250}, point{640, 480}, point{1000, 700}}) {
            world_.reset_params(nullptr, view, 16);
            for (const sprite* s : sprites) {
                const point o = s->position() + s->offset();
                EXPECT_TRUE(o.x >= 0 && o.y >= 0 && o.x + s->size().x <= view.x &&
                            o.y + s->size().y <= view.y)
                    << view.x << "x" << view.y << ": " << o.x << "," << o.y << " " << s->size().x << "x"
                    << s->size().y;
            }
        }
        // Closed so the next opening starts fresh.
        buoy::close_popup();
    }
}

// The tool bar lies in front of the pop-ups: one the program opens or pulls inside a smaller view goes
// beside it, wherever the user put the bar, instead of under it; one opened where the view ends comes wholly
// inside it.
TEST_F(buoy_test, the_popup_opens_and_is_pulled_clear_of_the_tool_bar) {
    // Bar in the upper right with the pop-up opened under it; bar in the upper left with the
    // pop-up pulled under it by a shrink; pop-up opened past the right edge.
    const struct {
        const char* what;
        point bar_at, popup_at, smaller_view;
    } cases[] = {
        {"opened under a bar in the upper right", {527, 5}, {400, 16}, {}},
        {"pulled under a bar in the upper left", {5, 5}, {300, 16}, {300, 300}},
        {"opened past the right edge of the view", {5, 300}, {500, 16}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_.reset_params(nullptr, {640, 480}, 16);
        // A 108 by 96 sprite marked keep-clear, placed at the case's bar position.
        auto* bar = new sprite(&world_);
        bar->set_image(rounded_box({108, 96}, {}, {0, 0, 0xFFFF}));
        bar->set_position(c.bar_at);
        bar->set_keep_clear(true);
        bobs_window_pos = c.popup_at;
        buoy::show_popup("B1");
        buoy_popup* popup = buoy::popup_instance();
        ASSERT_NE(popup, nullptr);
        // In the pulled case the pop-up must first open where asked, and only then does the view
        // shrink to 300 by 300.
        if (c.smaller_view != point()) {
            ASSERT_EQ(bobs_window_pos, c.popup_at) << "clear of the bar in the large view";
            world_.reset_params(nullptr, c.smaller_view, 16);
        }
        const point view = world_.size();
        const rect keep = world_.keep_clear_area();
        for (const sprite* s : std::vector<const sprite*>{popup->title_strip, popup->body->background}) {
            const point o = s->position() + s->offset();
            const rect e(o.x, o.y, o.x + s->size().x, o.y + s->size().y);
            // Each part must miss the keep-clear area and lie inside the view.
            EXPECT_TRUE(e.right <= keep.left || e.left >= keep.right || e.bottom <= keep.top ||
                        e.top >= keep.bottom)
                << e.left << "," << e.top << " to " << e.right << "," << e.bottom;
            EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= view.x && e.bottom <= view.y)
                << e.left << "," << e.top << " to " << e.right << "," << e.bottom;
        }
        buoy::close_popup();
        // The test made the bar with new, so it deletes it here.
        delete bar;
    }
}

// A view shrunk to a sliver pulls the pop-up far from its corner; once the view has its size again the
// pop-up stands where it was opened or dropped.
TEST_F(buoy_test, the_popup_is_back_in_its_place_when_the_view_grows_again_after_a_tiny_view) {
    const struct {
        const char* what;
        point opened_at, dropped_at;
    } cases[] = {
        {"opened in the lower right", {370, 300}, {370, 300}},
        {"opened in the lower left", {20, 330}, {20, 330}},
        {"opened in the upper left, dropped in the lower right", {100, 80}, {380, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buoy_popup* popup = open_popup_at(c.opened_at);
        ASSERT_NE(popup, nullptr);
        sprite* strip = popup->title_strip;
        if (c.dropped_at != c.opened_at) {
            // A drag moves the remembered point, so the drop point is what the view restores.
            strip->mouse_down(c.opened_at);
            strip->mouse_drag(c.dropped_at);
            strip->mouse_up(c.dropped_at);
        }
        // A sliver, a middle size, then the original 640 by 480.
        for (const point view : {point{160, 90}, point{300, 200}, point{640, 480}})
            world_.reset_params(nullptr, view, 16);
        // Once the view is back, the remembered point wins over the pulled one.
        EXPECT_EQ(strip->base_position(), c.dropped_at);
        EXPECT_EQ(bobs_window_pos, c.dropped_at);
        EXPECT_EQ(popup->body->background->position(), c.dropped_at + point(13, 0));
        buoy::close_popup();
    }
}

// Worked case: at (500, 400) in 640 by 480 the strip is 140 from the right and 80 from the bottom.
// In 800 by 600 that keeps it at (660, 520); in 320 by 240 it goes to (180, 160).
TEST_F(buoy_test, the_popup_stays_inside_the_view_after_a_resize) {
    struct {
        const char* what;
        point at;
        point new_size;
        point expected;
    } cases[] = {
        {"upper left, view grows", {100, 80}, {800, 600}, {100, 80}},
        {"upper right keeps its distance to the right edge", {500, 50}, {800, 600}, {660, 50}},
        {"lower right keeps its distances", {500, 400}, {800, 600}, {660, 520}},
        {"lower right, view shrinks", {500, 400}, {320, 240}, {180, 160}},
        // The pop-up fits neither way: its title strip's corner and as much of it as fits are shown.
        {"upper left beyond a much smaller view", {300, 200}, {200, 150}, {0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buoy_popup* popup = open_popup_at(c.at);
        ASSERT_NE(popup, nullptr);
        // The view pulls remembered points inside itself before the sprites hear of the new size.
        bobs_window_pos = point(std::min(c.at.x, c.new_size.x - 20), std::min(c.at.y, c.new_size.y - 20));
        world_.reset_params(nullptr, c.new_size, 16);
        EXPECT_EQ(popup->title_strip->base_position(), c.expected);
        EXPECT_EQ(bobs_window_pos, c.expected);
        // The close button at +2,+2, the background at +13,0 and the photo at +16,+16 all move
        // with the strip.
        EXPECT_EQ(buoy::popup_sprite()->position(), c.expected + point(2, 2));
        EXPECT_EQ(popup->body->background->position(), c.expected + point(13, 0));
        EXPECT_EQ(popup->body->photo->position(), c.expected + point(16, 16));
        buoy::close_popup();
    }
}

}  // namespace
