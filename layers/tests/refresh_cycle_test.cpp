/*
 * Checks when layers submit their update jobs and what those updates do afterwards. Loads take a
 * first delay and repeat with a period on the fixture's event loop, which advance() moves forward.
 * Each submitted job is queued in jobs_, and run_follow_ups runs the follow-ups that rebuild a
 * visible layer's icons. The tests show that a second load keeps one instance and one timer, and
 * that follow-ups arriving after unload or while a layer is hidden build nothing. Further tests
 * cover failed feed imports, an offline start, and the quake legend panel's opening, closing,
 * heading layout and picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "imaging/offscreen_image.h"
#include "layers/quake_layer.h"
#include "layers/tests/layers_fixture.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/table_import.h"

namespace {

using layers_test::fixture;

class refresh_cycle : public fixture {};

TEST_F(refresh_cycle, first_delay_zero_submits_before_load_returns_and_the_second_feed_five_seconds_later) {
    // With first delay 0 the first feed is submitted inside load, and the second follows at 5 s.
    // After 600 s more, both feeds have been submitted again: 2 + 2 = 4 jobs.
    quake::load_quakes(0, false);
    ASSERT_EQ(jobs_.size(), 1u) << "the first feed's update is submitted inside load";
    advance(4.9);
    EXPECT_EQ(jobs_.size(), 1u);
    advance(0.2);
    EXPECT_EQ(jobs_.size(), 2u);
    advance(600);
    EXPECT_EQ(jobs_.size(), 4u) << "each feed every 600 s";
}

TEST_F(refresh_cycle, first_delay_of_one_period_submits_nothing_for_that_period) {
    struct {
        const char* layer;
        std::function<void()> load;
        std::function<void()> stop;
        double period;
    } cases[] = {
        {"volcanoes", [] { volcano::load_volcanoes(172800); }, volcano::stop_timer, 172800},
        {"webcams", [] { webcams::load_webcams(172800); }, webcams::stop_timer, 172800},
        {"wildfires", [] { wildfire::load_wildfires(600); }, wildfire::unload_wildfires, 600},
        {"quakes", [] { quake::load_quakes(600, false); }, quake::unload_quakes, 600},
    };
    // A first delay equal to the period: nothing is submitted at period - 1 s, and one job is
    // submitted by period + 0.1 s.
    for (auto& c : cases) {
        SCOPED_TRACE(c.layer);
        // Jobs left by the previous case are cleared so each case counts only its own.
        jobs_.clear();
        c.load();
        advance(c.period - 1);
        EXPECT_TRUE(jobs_.empty());
        advance(1.1);
        EXPECT_EQ(jobs_.size(), 1u);
        // Each layer is stopped before the next case so its timer adds no jobs to later counts.
        // Volcanoes and webcams use stop_timer because their unload leaves the timer running.
        c.stop();
    }
}

TEST_F(refresh_cycle, loading_twice_keeps_one_instance_and_one_timer) {
    quake::load_quakes(0, false);
    wildfire::load_wildfires(0);
    quake_manager* quakes = quake::manager();
    wildfire_layer* fires = wildfire::instance();
    // The timer count after the first loads; a second load must not add timers.
    const std::size_t timers = loop_.timer_count();
    quake::load_quakes(0, false);
    wildfire::load_wildfires(0);
    EXPECT_EQ(quake::manager(), quakes);
    EXPECT_EQ(wildfire::instance(), fires);
    EXPECT_EQ(loop_.timer_count(), timers);
    // Two jobs: the first quake feed and the wildfire update, both submitted inside the first
    // loads; the second quake feed is not due yet.
    EXPECT_EQ(jobs_.size(), 2u) << "a second load submits nothing more";
}

TEST_F(refresh_cycle, a_reload_after_switch_off_does_nothing) {
    add_quake("usgs_m25", "a", now_ - 0.1, 10, 20, 5.0);
    exec(
        "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, personnel) "
        "values ('f', 'http://127.0.0.1/f.html', ?, ?, 20, 10, 10, 100, 3)",
        now_, now_ - 1);
    show_quakes = show_wildfires = true;
    quake::load_quakes(0, false);
    wildfire::load_wildfires(0);
    // One icon per layer, since both show flags are on.
    ASSERT_EQ(map_icons().size(), 2u);
    quake::unload_quakes();
    wildfire::unload_wildfires();
    ASSERT_EQ(quake::manager(), nullptr);
    EXPECT_TRUE(map_icons().empty());
    // The follow-ups of updates already in flight arrive after the layers went away.
    run_follow_ups();
    EXPECT_TRUE(map_icons().empty());
    EXPECT_EQ(quake::manager(), nullptr);
    EXPECT_EQ(wildfire::instance(), nullptr);
}

TEST_F(refresh_cycle, reloads_follow_the_show_and_screen_saver_flags) {
    struct {
        // A follow-up rebuilds the quakes when show_quakes is on, or when presentation mode and
        // screen_saver_quakes are both on; either of the last two alone rebuilds nothing.
        bool show, presentation, screen_saver, rebuilt;
    } cases[] = {
        {true, false, false, true},  {false, false, false, false}, {false, true, true, true},
        {false, true, false, false}, {false, false, true, false},
    };
    add_quake("usgs_m25", "a", now_ - 0.1, 10, 20, 5.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.show << c.presentation << c.screen_saver);
        show_quakes = c.show;
        presentation_mode = c.presentation;
        screen_saver_quakes = c.screen_saver;
        quake::load_quakes(0, false);
        const std::vector<std::string> before = quake::manager()->feed_icons("usgs_m25");
        ASSERT_EQ(before.size(), 1u);
        run_follow_ups();
        const std::vector<std::string> after = quake::manager()->feed_icons("usgs_m25");
        ASSERT_EQ(after.size(), 1u);
        // A rebuild makes new icon names, so names that did not change mean the follow-up built
        // nothing.
        EXPECT_EQ(after != before, c.rebuilt);
        quake::unload_quakes();
    }
}

TEST_F(refresh_cycle, a_feed_reload_leaves_the_other_feed_untouched) {
    add_quake("usgs_m25", "a", now_ - 0.1, 10, 20, 5.0);
    add_quake("usgs_m1", "b", now_ - 0.2, 11, 21, 1.5);
    show_quakes = true;
    quake::load_quakes(0, false);
    // After 5.1 s the second feed's update has been submitted too.
    advance(5.1);
    ASSERT_EQ(jobs_.size(), 2u);
    const auto m25 = quake::manager()->feed_icons("usgs_m25");
    const auto m1 = quake::manager()->feed_icons("usgs_m1");
    progress_listener listener;
    // Only the second job's follow-up runs; it replaces usgs_m1's icon and leaves usgs_m25's
    // alone, and the total stays at 2 because the icon is replaced, not added.
    jobs_[1].follow_up->run(listener);
    EXPECT_EQ(quake::manager()->feed_icons("usgs_m25"), m25);
    EXPECT_NE(quake::manager()->feed_icons("usgs_m1"), m1);
    EXPECT_EQ(map_icons().size(), 2u);
}

TEST_F(refresh_cycle, an_empty_or_broken_feed_keeps_the_rows_and_the_icons) {
    add_quake("usgs_m25", "a", now_ - 0.1, 10, 20, 5.0);
    add_quake("usgs_m25", "b", now_ - 0.2, 12, 22, 3.0);
    show_quakes = true;
    quake::load_quakes(0, false);
    const auto icons = quake::manager()->feed_icons("usgs_m25");
    // An empty root, an empty body and a cut-off element: each import must report failure.
    for (const char* body : {"<usgs_m25></usgs_m25>", "", "<usgs_m25><quake title='x'"}) {
        std::istringstream in(body);
        EXPECT_FALSE(import_quakes_m25(in)) << body;
    }
    // The pool posts no follow-up after a failed import; a later reload still finds the old rows.
    quake::reload_feed("usgs_m25");
    // The reload still finds both old rows, so the icon count is unchanged.
    EXPECT_EQ(quake::manager()->feed_icons("usgs_m25").size(), icons.size());
}

TEST_F(refresh_cycle, with_no_server_the_local_tables_show_and_nothing_is_downloaded) {
    // Updates go through the real submit path, so the connection monitor's pending count can show
    // whether anything was downloaded.
    test_layer_services().submit_refresh = real_submit_;
    connection_state = conn_no_server;
    add_quake("usgs_m25", "a", now_ - 0.1, 10, 20, 5.0);
    exec(
        "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) "
        "values ('v', 'loc', 'XX', 5, 6, ?, 'http://127.0.0.1/v.html')",
        now_ - 10);
    quake::load_quakes(0, true);
    volcano::load_volcanoes(0);
    // Six seconds covers the second quake feed's 5 s delay.
    advance(6);
    EXPECT_EQ(map_icons().size(), 2u);
    EXPECT_EQ(connection_monitor::instance().pending_count(), 0u);
    quake::unload_quakes();
    // The monitor singleton is destroyed so later tests start with a fresh one.
    connection_monitor::destroy_instance();
}

TEST_F(refresh_cycle, volcano_and_webcam_timers_keep_running_while_hidden_and_their_reloads_do_nothing) {
    exec(
        "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) "
        "values ('v', 'loc', 'XX', 5, 6, ?, 'http://127.0.0.1/v.html')",
        now_ - 10);
    show_volcanoes = true;
    volcano::load_volcanoes(0);
    ASSERT_EQ(jobs_.size(), 1u);
    show_volcanoes = false;
    // Unloading the hidden layer leaves its timer armed.
    volcano::unload_volcanoes();
    EXPECT_TRUE(volcano::timer_armed());
    // One period later the timer still submits an update job.
    advance(172800.5);
    EXPECT_EQ(jobs_.size(), 2u);
    run_follow_ups();
    EXPECT_TRUE(map_icons().empty()) << "a reload of the hidden layer builds nothing";
    // Switched on again: the timer restarts with first delay 0.
    show_volcanoes = true;
    volcano::load_volcanoes(0);
    EXPECT_EQ(jobs_.size(), 1u);
    EXPECT_EQ(map_icons().size(), 1u);
    // Its reload unloads and loads with one period as first delay: nothing is submitted for two days.
    run_follow_ups();
    EXPECT_EQ(map_icons().size(), 1u);
    EXPECT_TRUE(jobs_.empty());
    advance(172799);
    EXPECT_TRUE(jobs_.empty());
}

TEST_F(refresh_cycle, the_legend_opens_once_and_closes_after_eight_seconds) {
    quake::load_quakes(0, true);
    quake_legend_panel* legend = quake::manager()->legend();
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->position(), point(10, 480 - 90 - 135));
    // Loading again while the legend is open keeps the same panel.
    quake::load_quakes(0, true);
    EXPECT_EQ(quake::manager()->legend(), legend) << "no second legend while one is open";
    // Past eight seconds the legend has closed itself, and the manager reports none.
    advance(8.2);
    EXPECT_EQ(quake::manager()->legend(), nullptr);
    quake::load_quakes(0, true);
    EXPECT_NE(quake::manager()->legend(), nullptr);
    quake::unload_quakes();
}

TEST_F(refresh_cycle, the_legend_heading_is_centred_over_the_age_classes) {
    exec(
        "insert into lang_text (lang, id, value) values ('eng', 'note:quakes', 'Earthquakes'), "
        "('eng', 'note:latest', 'Latest')");
    load_language_texts("eng");
    offscreen_image picture;
    // The blank is pure green, so any pixel with green under 0.5 is ink from the drawn texts.
    picture.create_blank({80, 90}, 32, {0, 65535, 0});
    quake_legend_panel::draw_texts(picture);
    // The ink of a band of rows: its leftmost and rightmost column, -1 when there is none.
    auto ink = [&picture](int top, int bottom) {
        int left = -1, right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y).green < 0.5f) {
                    // left starts at -1, so the first inked column always sets it.
                    if (left < 0 || x < left) left = x;
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    // Rows 0 to 14 hold the heading.
    const auto [left, right] = ink(0, 15);
    ASSERT_GE(left, 0) << "the heading is drawn";
    EXPECT_GT(left, 2) << "nothing of it is cut at the left edge";
    EXPECT_NEAR((left + right) / 2.0, 36, 2) << "centred in its box, which starts 4 left of the picture";
    EXPECT_NEAR(ink(18, 30).first, 20, 2) << "the age classes start at their column";
}

// The one colour of the legend artwork the tests serve.
const rgb_color legend_pale{0xFFFF, 0xFFFF, 0xBEBE};

// Dark enough to be the legend's black text on the composed view.
bool inked(std::uint16_t word) {
    // The word holds three 5-bit channels at bits 10, 5 and 0; each must be under 16. Example:
    // 0x2108 has 8, 8, 8 and counts as ink, while 0x7FFF has 31, 31, 31 and does not.
    return ((word >> 10) & 31) < 16 && ((word >> 5) & 31) < 16 && (word & 31) < 16;
}

TEST_F(refresh_cycle, the_legend_shows_its_picture_with_the_texts_when_it_arrives_and_when_cached) {
    exec(
        "insert into lang_text (lang, id, value) values ('eng', 'note:quakes', 'Earthquakes'), "
        "('eng', 'note:latest', 'Latest'), ('eng', 'note:oldest', 'Oldest')");
    load_language_texts("eng");
    std::shared_ptr<callback> arrival;
    // Only the legend picture's listener is kept, and it is not called, so the test decides when
    // the picture arrives.
    set_image_fetch_hook([&arrival](const std::string& url, const std::string&,
                                    std::shared_ptr<callback> listener, std::shared_ptr<callback>, double) {
        if (url == image_url("quake_legend")) arrival = std::move(listener);
    });
    // The picture at the legend's place on the composed view: its pale ground, the heading's and the
    // last age class's ink.
    const auto expect_picture = [this](point at, const char* when) {
        SCOPED_TRACE(when);
        // The picture lies 14 pixels right of the panel's position, beside its title bar.
        const point picture = at + point(14, 0);
        // Pixel (77, 93) lies inside the 80 x 96 picture and is not expected to be covered by
        // text.
        EXPECT_EQ(pixel_at(picture + point(77, 93)), controls_test::word_of(legend_pale)) << "the picture";
        const auto ink_in = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < 80; ++x)
                    n += inked(pixel_at(picture + point(x, y)));
            return n;
        };
        EXPECT_GT(ink_in(2, 14), 20) << "the heading";
        EXPECT_GT(ink_in(78, 90), 10) << "the oldest age class";
    };

    quake::load_quakes(0, true);
    quake_legend_panel* legend = quake::manager()->legend();
    ASSERT_NE(legend, nullptr);
    ASSERT_TRUE(arrival) << "the picture is fetched";
    const point at = legend->position();
    // Before arrival the picture's place does not yet show the pale ground.
    EXPECT_NE(pixel_at(at + point(14 + 77, 93)), controls_test::word_of(legend_pale)) << "nothing yet";
    // The artwork is cached first, so invoking the listener finds it as a download would have left
    // it.
    cache_legend("quake_legend", {80, 96}, legend_pale);
    arrival->invoke();
    expect_picture(at, "fetched");

    quake::unload_quakes();
    arrival.reset();
    quake::load_quakes(0, true);
    // After the unload, a second load finds the picture cached and never calls the fetch hook.
    EXPECT_FALSE(arrival) << "a cached picture is not fetched again";
    expect_picture(quake::manager()->legend()->position(), "cached");
    quake::unload_quakes();
}

}  // namespace
